// SPDX-License-Identifier: GPL-3.0-or-later
#include "probe/probe_command.h"

#include "common/tool_paths.h"
#include "process/command_line.h"

namespace kx {

// probeCommand builds its tool path through this function, so the path reported here is the same
// one the command runs.
std::string probeToolPath(const std::string& shortAppFolder) {
  return tools::probePath(shortAppFolder);
}

std::string probeCommand(const std::string& shortAppFolder, const std::string& shortVideo) {
  // Each path is quoted on its own, so a space inside either one stays within a single argument
  // when the line is split.
  return quotedArgument(probeToolPath(shortAppFolder)) + " -i " + quotedArgument(shortVideo);
}

}  // namespace kx
