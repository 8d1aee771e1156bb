// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The job's own process start: one command line, its console output on a pipe.

#include <optional>
#include <string>

#include "process/child_process.h"

namespace kx {

/// Splits `commandLine` by the C runtime rules and starts argument 0 directly
/// (no shell, no PATH search) with standard output and standard error on one
/// pipe, whose read end (the child's pipe 0) does not block so that a poll
/// never waits for a silent tool; standard input is /dev/null and no other
/// descriptor reaches the child. nullopt when the start fails; nothing is left
/// open then.
std::optional<Child> startToolWithPipe(const std::string& commandLine);

}  // namespace kx
