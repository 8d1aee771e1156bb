// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The captured start: a command line's program with its standard output and
// standard error joined on one pipe, the way every tool whose console output
// the program reads is started.

#include <optional>
#include <string_view>

#include "process/child_process.h"

namespace kx {

struct CapturedStart {
  /// How argument 0 is found.
  ChildPlan::Lookup lookup = ChildPlan::Lookup::SearchPath;
  /// The parent's end of the pipe does not block, so that a poll never waits
  /// for a silent tool. Only that end: the child's end is a separate open
  /// file, so the tool still writes with ordinary blocking writes.
  bool nonBlockingReads = false;
};

/// Splits `commandLine` by the C runtime rules and starts argument 0 directly,
/// never through a shell. Standard input is /dev/null, standard output and
/// standard error write into one pipe (the child's pipe 0), and no other
/// descriptor reaches the child. The child gets SIGTERM when this program
/// ends, however it ends: the media tool then finishes and places its file and
/// ends its own child. nullopt when the start fails (an empty command line or
/// a missing program is a failed start, not a child exiting 127); nothing is
/// left open then.
std::optional<Child> startCapturedChild(std::string_view commandLine, const CapturedStart& how = {});

}  // namespace kx
