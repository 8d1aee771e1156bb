// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/child_reaper.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace kx::detail {
namespace {

// How often the reaper looks at children it cannot sleep on (no pidfd).
constexpr int kBlindCheckMs = 200;

struct Watched {
  pid_t pid;
  UniqueFd pidfd;
};

// Never destroyed: the reaper thread may still sleep in it while the process
// ends.
struct Reaper {
  std::mutex lock;
  std::vector<Watched> watched;
  UniqueFd wake{eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
  bool started = false;
};

Reaper& reaper() {
  static Reaper* const instance = new Reaper;
  return *instance;
}

bool reaped(pid_t pid) {
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  return r == pid || (r < 0 && errno == ECHILD);
}

// Caller holds the lock.
void reapExited(Reaper& r) {
  std::erase_if(r.watched, [](const Watched& w) { return reaped(w.pid); });
}

[[noreturn]] void reapForever(Reaper& r) {
  std::vector<pollfd> fds;
  for (;;) {
    bool blind = false;
    fds.assign(1, pollfd{r.wake.get(), POLLIN, 0});
    {
      const std::lock_guard<std::mutex> hold(r.lock);
      for (const Watched& w : r.watched) {
        if (w.pidfd)
          fds.push_back({w.pidfd.get(), POLLIN, 0});
        else
          blind = true;
      }
    }
    poll(fds.data(), fds.size(), blind ? kBlindCheckMs : -1);
    std::uint64_t count;
    while (read(r.wake.get(), &count, sizeof count) > 0) {
    }
    const std::lock_guard<std::mutex> hold(r.lock);
    reapExited(r);
  }
}

}  // namespace

void reapLater(pid_t pid, UniqueFd pidfd) {
  if (pid <= 0) return;
  Reaper& r = reaper();
  const std::lock_guard<std::mutex> hold(r.lock);
  try {
    r.watched.push_back({pid, std::move(pidfd)});
  } catch (...) {
    return;  // no memory: it stays a zombie until we end, as before any reaper
  }
  if (!r.started && r.wake) {
    try {
      std::thread(reapForever, std::ref(r)).detach();
      r.started = true;
    } catch (...) {  // no thread to be had: reapFinishedChildren takes over
    }
  }
  if (r.started) {
    const std::uint64_t one = 1;
    (void)!write(r.wake.get(), &one, sizeof one);
  }
}

void reapFinishedChildren() {
  Reaper& r = reaper();
  const std::lock_guard<std::mutex> hold(r.lock);
  reapExited(r);
}

}  // namespace kx::detail
