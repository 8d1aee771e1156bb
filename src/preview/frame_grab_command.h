#pragma once
// The frame grab: one JPEG frame of the video at a whole second, written over
// the scratch frame file under the application folder.

#include <cstdint>
#include <string>

namespace kx {

/// The frame file: "<folder>/tempf/tempfr.jpg".
std::string frameFilePath(const std::string& shortAppFolder);

/// The grab tool: "<folder>/tools/toolsout/vv-ffmpeg.exe".
std::string frameGrabToolPath(const std::string& shortAppFolder);

/// "\"<tool>\" -ss <frame_time> -i \"<video>\" -y -an -vframes 1 -f mjpeg
/// \"<frame file>\"", the seek before the input so the tool seeks fast.
/// frame_time is written in plain decimal digits. Both paths are short forms
/// (ShortPath); an empty one stays as an empty pair of quotes.
std::string frameGrabCommand(const std::string& shortAppFolder, std::int32_t frame_time,
                             const std::string& shortVideo);

}  // namespace kx
