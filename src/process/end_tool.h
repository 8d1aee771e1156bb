#pragma once
#include <sys/types.h>

#include <chrono>

namespace kx {

/// Ends one tool process that this process started and has not reaped yet:
/// SIGTERM, so that the media tool closes its output file properly, then a wait
/// of at most `grace` for it to exit, then SIGKILL if it still runs, and a wait
/// for that to take effect (a killed process ends at once unless the kernel
/// holds it in an uninterruptible call; the wait gives up after two seconds).
/// The child is left unreaped for the runner that started it, which reaps it
/// when its run ends. Does not pump events.
///
/// For replacing a conversion by the next one, which may write the same file:
/// the window's close and Stop end tools by name (KillProcess) and never wait.
void endToolProcess(pid_t pid, std::chrono::milliseconds grace);

}  // namespace kx
