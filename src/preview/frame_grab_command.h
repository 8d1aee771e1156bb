// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The frame grab: one JPEG frame of the video at a whole second, written over
// the scratch frame file in the frame folder.

#include <cstdint>
#include <string>

namespace kx {

/// The frame file: "<frame folder>/tempfr.jpg"; the frame folder is
/// "<application folder>/tempf" in the portable layout.
std::string frameFilePath(const std::string& shortFrameFolder);

/// The grab tool: "<folder>/tools/toolsout/vv-ffmpeg.exe".
std::string frameGrabToolPath(const std::string& shortAppFolder);

/// "\"<tool>\" -ss <frame_time> -i \"<video>\" -y -an -vframes 1 -f mjpeg
/// \"<frame file>\"", the seek before the input so the tool seeks fast.
/// frame_time is written in plain decimal digits. The paths are short forms
/// (ShortPath, WorkFolders); an empty one stays as an empty pair of quotes.
std::string frameGrabCommand(const std::string& shortAppFolder, std::int32_t frame_time,
                             const std::string& shortVideo, const std::string& shortFrameFolder);

}  // namespace kx
