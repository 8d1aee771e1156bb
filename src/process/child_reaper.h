// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reaping of children that outlive the run that started them.

#include <sys/types.h>

#include "common/unique_fd.h"

namespace kx::detail {

/// Makes sure `pid`, a child of this process, is waited for once it exits, so
/// it never stays behind as a zombie. Returns at once; `pidfd` (may be empty)
/// is the child's own, and is closed once it has been reaped.
///
/// One thread of the process does it for every child handed over, whatever
/// their number: it sleeps on their pidfds. Should that thread not start, or a
/// child have no pidfd, the child is reaped by the next reapFinishedChildren().
void reapLater(pid_t pid, UniqueFd pidfd = UniqueFd());

/// Waits without blocking for the handed-over children that have exited.
/// Every start of a child calls it.
void reapFinishedChildren();

}  // namespace kx::detail
