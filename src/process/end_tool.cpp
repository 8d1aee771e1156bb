// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/end_tool.h"

#include <poll.h>
#include <signal.h>

#include <cerrno>

#include "process/child_process.h"
#include "process/kill_process.h"

namespace kx {
namespace {

// True once the process of `pidfd` has exited.
bool endsWithin(int pidfd, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{pidfd, POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count())));
    if (r > 0) return true;
    if (r == 0 || errno != EINTR) return false;
  }
}

}  // namespace

void endToolProcess(int pidfd, std::chrono::milliseconds grace) {
  if (pidfd < 0) return;
  if (!signalProcessFd(pidfd, SIGTERM)) return;
  if (endsWithin(pidfd, grace)) return;
  // Past the grace period the file is lost anyway; make sure nothing writes
  // any more before the next tool starts.
  signalProcessFd(pidfd, SIGKILL);
  endsWithin(pidfd, kKilledEndLimit);
}

}  // namespace kx
