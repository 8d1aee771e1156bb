// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview/frame_grab_command.h"

#include "common/tool_paths.h"
#include "process/command_line.h"

namespace kx {

// Every grab writes to this one fixed name, so each grab replaces the previous frame.
std::string frameFilePath(const std::string& shortFrameFolder) {
  return shortFrameFolder + "/tempfr.jpg";
}

std::string frameGrabToolPath(const std::string& shortAppFolder) {
  return tools::converterPath(shortAppFolder);
}

std::string frameGrabCommand(const std::string& shortAppFolder, std::int32_t frame_time,
                             const std::string& shortVideo, const std::string& shortFrameFolder) {
  // -y lets the tool overwrite the previous frame file without asking, -an drops the audio and
  // -vframes 1 stops after one picture; with frame_time 1 the seek reads " -ss 1 ".
  return quotedArgument(frameGrabToolPath(shortAppFolder)) + " -ss " + std::to_string(frame_time) + " -i " +
         quotedArgument(shortVideo) + " -y" + " -an" + " -vframes 1" + " -f mjpeg" + " " +
         quotedArgument(frameFilePath(shortFrameFolder));
}

}  // namespace kx
