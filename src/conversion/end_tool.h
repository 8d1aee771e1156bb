#pragma once
#include <sys/types.h>

#include <chrono>

namespace kx {

/// Ends one tool process that this process started and has not reaped yet:
/// SIGTERM, so that the media tool closes its output file properly, then a wait
/// of at most `grace` for it to exit, then SIGKILL if it still runs. The child
/// is left unreaped (waitid with WNOWAIT) for the runner that started it, which
/// reaps it when its run ends. Does not pump events.
void endToolProcess(pid_t pid, std::chrono::milliseconds grace);

}  // namespace kx
