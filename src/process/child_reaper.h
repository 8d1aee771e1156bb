#pragma once
// Reaping of children that outlive the run that started them.

#include <sys/types.h>

namespace kx::detail {

/// Makes sure `pid`, a child of this process, is waited for once it exits, so
/// it never stays behind as a zombie. Returns at once.
///
/// A small detached thread blocks in waitpid for that one pid and ends with it.
/// Should no thread be available, the pid is kept in a list that
/// reapFinishedChildren() empties of exited children.
void reapLater(pid_t pid);

/// Waits without blocking for the listed children that have exited (only those
/// reapLater could not hand to a thread). Every run calls it on start.
void reapFinishedChildren();

}  // namespace kx::detail
