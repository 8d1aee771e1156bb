// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A decoded frame as the JPEG the frame file holds: turned upright as a
// player shows it, in full-range 4:2:0, at a fixed quantiser.

#include <optional>
#include <string>

struct AVFrame;

namespace kx::media {

struct JpegShape {
  int rotation = 0;   // clockwise degrees the picture is turned for display
  int quantiser = 3;  // FFmpeg's -q:v
  // When both are above 0, the picture is made to fit inside this box
  // (keeping its proportions); otherwise it keeps its own size.
  int fitWidth = 0;
  int fitHeight = 0;
};

/// The JPEG file's bytes; nullopt when the frame cannot be converted.
std::optional<std::string> encodeJpeg(const AVFrame& frame, const JpegShape& shape);

}  // namespace kx::media
