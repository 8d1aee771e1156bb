// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Clips for the seek tests: 12 s at 30 frames a second with a keyframe every
// 2.5 s (75 frames), so that most whole seconds lie inside a group of
// pictures, and the reference frames FFmpeg itself decodes for them.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kxtest {

/// One encode per codec, remuxed without re-encoding into each container of
/// its kind, so that the same second holds the same pixels in all of them.
/// `name` is "seek.<extension>": mp4, mov, mkv, ts (H.264 with B-frames and
/// audio), webm (VP8), avi (MPEG-4 Part 2), mpg (MPEG-2 with B-frames).
std::filesystem::path seekClip(const std::string& name);
inline constexpr int kSeekClipSeconds = 12;

/// 6 s of 1920x1080 H.264 in MP4 with B-frames and one keyframe, at the
/// start: the real size, where decoding up to a second takes real time.
std::filesystem::path realSizeClip();

/// The MD5 (hex) of the raw picture of each frame FFmpeg decodes from the
/// start of the file, with its time counted from the container's start.
struct ReferenceFrame {
  double seconds;
  std::string md5;
};
std::vector<ReferenceFrame> decodedFrames(const std::filesystem::path& video);

/// The frame FFmpeg's exact seek gives (`ffmpeg -ss T -i F -frames:v 1`);
/// nullopt when it gives none.
std::optional<std::string> seekFrameMd5(const std::filesystem::path& video, int second);

/// The first of `frames` at or after `second`; the last one when none is.
std::string firstFrameFrom(const std::vector<ReferenceFrame>& frames, int second);

}  // namespace kxtest
