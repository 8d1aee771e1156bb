// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The arithmetic of the preview surfaces: how a new frame is fitted into the
// frame buffer's box, and the size a time-bar redraw keeps. Sizes are real
// numbers: a portrait frame's fitted width is not rounded (720 x 1280 fits as
// 112.5 x 200).

#include <cstdint>

namespace kx {

struct SurfaceSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const SurfaceSize&, const SurfaceSize&) = default;
};

/// The preview area's design size: the frame buffer's size before a grab, and
/// the most a fitted frame is drawn at.
inline constexpr SurfaceSize kPreviewDesignSize{240, 200};

/// The preview area's size for a frame of W x H pixels (from its header) in a
/// frame buffer of the given size. The buffer's height is rounded (halves to
/// even) and a zero side counts as 1. Landscape keeps the buffer's width and
/// rounds the height; portrait keeps the height and leaves the width unrounded;
/// a square frame narrower than the buffer takes its own size, a wider one a
/// square of the buffer's width. W or H 0 (header not recognised): the
/// buffer's size.
SurfaceSize fitPreview(SurfaceSize buffer, std::int32_t W, std::int32_t H);

/// The size the preview area is redrawn at after a time-bar grab: its width as
/// it is, its height rounded (halves to even), a zero side as 1.
SurfaceSize timeBarRedrawSize(SurfaceSize previewArea);

}  // namespace kx
