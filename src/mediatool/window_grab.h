// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The frame grab as the window writes it ("-ss N -i video -y -an -vframes 1
// -f mjpeg frame"), carried out with libavformat/libavcodec directly: the
// exact frame at second N in every container, MPEG-TS and MPEG-PS included,
// which FFmpeg's own seek misses there. Any other grab (a size, a filter, a
// fractional seek) stays with the ffmpeg executable.

#include <cstdint>
#include <optional>
#include <string>

#include "mediatool/legacy_request.h"
#include "mediatool/video_frames.h"

namespace kx::media {

struct WindowGrab {
  std::string video;
  std::int64_t second = 0;
  std::string output;
  bool overwrite = false;
  int quantiser = 3;
};

/// The request as a window grab; nullopt when it asks for anything more.
std::optional<WindowGrab> windowGrabOf(const LegacyRequest& request);

struct GrabOutcome {
  int exitCode = 0;
  std::string messages;  // whole lines, as the one-shot tool writes them
  std::string jpeg;      // what was written to the frame file
};

/// What stops a grab before any decoding: an existing frame file without -y.
/// Also removes the temporaries a killed grab left.
std::optional<GrabOutcome> refusedBeforeGrab(const WindowGrab& grab);

/// The frame at the grab's second from `video` (already open), written to
/// the frame file by a temporary and a rename.
GrabOutcome grabFrom(VideoFrames& video, const WindowGrab& grab, PastEnd pastEnd, const Abandon& abandon = {});

/// The keyframe at or before the grab's second, fitted to `fitWidth` x
/// `fitHeight`, written the same way: the picture shown at once.
GrabOutcome grabKeyframeFrom(VideoFrames& video, const WindowGrab& grab, int fitWidth, int fitHeight,
                             const Abandon& abandon = {});

/// The answer when the video cannot be opened, in FFmpeg's words.
GrabOutcome unopened(const WindowGrab& grab, const std::string& reason);

/// One grab in its own run: open, grab, done. The tool's exit code.
int runWindowGrab(const WindowGrab& grab);

}  // namespace kx::media
