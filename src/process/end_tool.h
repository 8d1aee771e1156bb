// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <chrono>

namespace kx {

/// Ends one tool process that this process started and has not reaped yet,
/// named by the pidfd its Child holds: SIGTERM, so that the media tool puts
/// its output file in place, then a wait of at most `grace` for it to exit,
/// then SIGKILL if it still runs, and a wait for that to take effect (a
/// killed process ends at once unless the kernel holds it in an
/// uninterruptible call; the wait gives up after two seconds). The child is
/// left unreaped for the runner that started it. Does not pump events.
/// -1 does nothing.
void endToolProcess(int pidfd, std::chrono::milliseconds grace);

}  // namespace kx
