#include "probe/probe_command.h"

#include "platform/command_line.h"

namespace kx {

std::string probeToolPath(const std::string& shortAppFolder) {
  return shortAppFolder + "/tools" + "/toolsin/v-ffmpeg.exe";
}

std::string probeCommand(const std::string& shortAppFolder, const std::string& shortVideo) {
  return quotedArgument(probeToolPath(shortAppFolder)) + " -i " + quotedArgument(shortVideo);
}

}  // namespace kx
