#include "conversion/end_tool.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

namespace kx {
namespace {

// True once the child has exited (or is no child of ours any more); it stays
// waitable for its owner.
bool hasExited(pid_t pid) {
  siginfo_t info{};
  const int r = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
  if (r < 0) return errno != EINTR;
  return info.si_pid == pid;
}

bool waitForExit(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!hasExited(pid)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace

void endToolProcess(pid_t pid, std::chrono::milliseconds grace) {
  if (pid <= 0) return;
  if (kill(pid, SIGTERM) != 0) return;
  if (waitForExit(pid, grace)) return;
  // Past the grace period the file is lost anyway; make sure nothing writes to
  // it any more before the next tool opens the same name.
  kill(pid, SIGKILL);
  waitForExit(pid, std::chrono::seconds(2));
}

}  // namespace kx
