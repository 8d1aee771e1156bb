// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/captured_child.h"

#include <signal.h>
#include <unistd.h>

#include "process/command_line.h"

namespace kx {

std::optional<Child> startCapturedChild(std::string_view commandLine, const CapturedStart& how) {
  ChildPlan plan;
  plan.argv = splitCommandLine(commandLine);
  plan.lookup = how.lookup;
  plan.pipes = {{STDOUT_FILENO, STDERR_FILENO}};
  plan.nonBlockingReads = how.nonBlockingReads;
  plan.deathSignal = SIGTERM;
  return startChild(plan);  // refuses an empty argument list or program name
}

}  // namespace kx
