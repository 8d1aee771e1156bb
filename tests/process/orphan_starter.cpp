// SPDX-License-Identifier: GPL-3.0-or-later
// A helper for the child-start tests: starts its arguments as a child that
// the kernel kills (SIGKILL) when this helper dies, writes the child's pid to
// standard output and exits at once, leaving the child without its parent.

#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "process/child_process.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  kx::ChildPlan plan;
  plan.argv.assign(argv + 1, argv + argc);
  plan.deathSignal = SIGKILL;
  std::optional<kx::Child> child = kx::startChild(plan);
  if (!child) return 3;
  const std::string pid = std::to_string(child->pid());
  if (write(STDOUT_FILENO, pid.data(), pid.size()) != static_cast<ssize_t>(pid.size())) return 4;
  _exit(0);  // no destructors: the child is left running, parentless
}
