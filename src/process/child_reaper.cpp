#include "process/child_reaper.h"

#include <sys/wait.h>

#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

namespace kx::detail {
namespace {

// Only touched when a thread could not be started; the lock guards against the
// reaper threads of other children, never against the user-interface thread.
std::mutex pendingLock;
std::vector<pid_t> pending;

void waitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

void reapLater(pid_t pid) {
  if (pid <= 0) return;
  try {
    std::thread(waitFor, pid).detach();
  } catch (...) {  // no thread to be had: keep the pid for later
    const std::lock_guard<std::mutex> hold(pendingLock);
    pending.push_back(pid);
  }
}

void reapFinishedChildren() {
  const std::lock_guard<std::mutex> hold(pendingLock);
  std::erase_if(pending, [](pid_t pid) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
  });
}

}  // namespace kx::detail
