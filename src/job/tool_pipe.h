#pragma once
// The job's own process start: one command line, its console output on a pipe.

#include <sys/types.h>

#include <optional>
#include <string>

namespace kx {

/// A started tool: its process and the read end of its output pipe, which is
/// non-blocking so that a poll never waits for a silent tool.
struct ToolPipe {
  pid_t pid = 0;
  int readFd = -1;
};

/// Splits `commandLine` by the C runtime rules and starts argument 0 directly
/// (no shell, no PATH search) with standard output and standard error on one
/// pipe and standard input from /dev/null; no other descriptor reaches the
/// child. nullopt when the pipe cannot be made or the start fails; nothing is
/// left open then.
std::optional<ToolPipe> startToolWithPipe(const std::string& commandLine);

}  // namespace kx
