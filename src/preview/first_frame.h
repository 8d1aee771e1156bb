// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The first frame of a newly selected video. Every video shares one frame
// file, so the grab starts from no file at all: whatever the file holds
// afterwards came from this video. A clip shorter than one second, or one
// whose first picture lies past its first second, has no frame at second 1;
// its start is tried next, and when that gives nothing either there is no
// frame file and the window shows black, never an earlier video's picture.

#include <cstdint>
#include <functional>
#include <string>

namespace kx {

/// Where the first frame came from.
enum class FirstFrame {
  AtSecondOne,  // the usual grab at second 1
  AtStart,      // the grab at second 0, after second 1 gave nothing
  None,         // neither grab gave a frame: no frame file
  Abandoned,    // the caller stopped wanting it (a newer selection, a close)
};

/// The grab of one frame at a whole second into the frame file. Returns false
/// when the caller no longer wants the result; nothing further is grabbed then.
using FrameGrab = std::function<bool(std::int32_t second)>;

/// Removes the frame file first, then grabs at second 1 and, when that leaves
/// no frame, at second 0. An empty `frameFile` (no usable frame folder) is
/// neither removed nor inspected: both grabs run and the result is None.
FirstFrame grabFirstFrame(const std::string& frameFile, const FrameGrab& grab);

/// True when `frameFile` is a regular file with content (a grab that found
/// no picture may leave an empty file behind).
bool holdsFrame(const std::string& frameFile);

/// Removes the frame file if there is one. False when a file is still there
/// afterwards (it could not be removed).
bool removeFrameFile(const std::string& frameFile);

}  // namespace kx
