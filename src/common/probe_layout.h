// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The layout of the probe report's video line, shared by the media tool that
// writes it and the window that reads it ("Video: h264, yuv420p,  640x480, ...").
//
// The reader takes the piece of kSizePieceLength characters that starts at
// "Video", finds the first "x" in it, and reads the size from the window of
// kSizeSideReach characters either side of that "x" (kSizeWindowLength in
// all), blanks trimmed and one trailing comma dropped. The writer therefore
// right-aligns the width in kSizeSideReach columns and follows the height's
// comma with blanks up to kSizeSideReach characters, so the window holds both
// numbers and nothing else for every size up to 9999 x 9999, and keeps the
// text before the size short enough for the window to end inside the piece.

#include <cstddef>

namespace kx::probe_layout {

inline constexpr std::size_t kSizePieceLength = 40;
inline constexpr std::size_t kSizeSideReach = 4;
inline constexpr std::size_t kSizeWindowLength = 2 * kSizeSideReach + 1;
/// The largest width or height the window reads: four digits.
inline constexpr long kLargestSide = 9999;

}  // namespace kx::probe_layout
