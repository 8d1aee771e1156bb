// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/tool_pipe.h"

#include <signal.h>
#include <unistd.h>

#include "platform/command_line.h"

namespace kx {

std::optional<Child> startToolWithPipe(const std::string& commandLine) {
  ChildPlan plan;
  plan.argv = splitCommandLine(commandLine);
  if (plan.argv.empty() || plan.argv[0].empty()) return std::nullopt;
  plan.lookup = ChildPlan::Lookup::AsGiven;
  plan.pipes = {{STDOUT_FILENO, STDERR_FILENO}};
  // Only the parent's end: the child's end is a separate open file, so the
  // tool still writes with ordinary blocking writes.
  plan.nonBlockingReads = true;
  plan.deathSignal = SIGTERM;  // the job's tool never outlives the program
  return startChild(plan);
}

}  // namespace kx
