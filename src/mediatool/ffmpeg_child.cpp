// SPDX-License-Identifier: GPL-3.0-or-later
#include "mediatool/ffmpeg_child.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

#include "common/tool_protocol.h"

namespace kx::media {
namespace {

volatile sig_atomic_t g_forwardPid = 0;
volatile sig_atomic_t g_forwardPidfd = -1;
volatile sig_atomic_t g_forwardSignal = SIGTERM;
volatile sig_atomic_t g_stopRequested = 0;
// The child the stop has been handed to. FFmpeg takes a second signal as
// "abandon all output at once" and leaves its file without a trailer, and a
// stop can come several times (a window killed outright sends its children's
// parent-death signal once per thread as they end): each child hears it once.
// Taken with one atomic exchange, so that a stop arriving inside another's
// handler (SIGHUP in SIGTERM's, at a logout) finds the child told already.
std::atomic<pid_t> g_toldPid{0};
static_assert(std::atomic<pid_t>::is_always_lock_free, "used from a signal handler");

void forwardStop() {
  const pid_t pid = g_forwardPid;
  if (pid <= 0 || g_toldPid.exchange(pid) == pid) return;
  // Through the pidfd: a child reaped meanwhile cannot pass the stop on to
  // whoever gets its number next.
  const int pidfd = g_forwardPidfd;
  if (pidfd >= 0) {
    syscall(SYS_pidfd_send_signal, pidfd, g_forwardSignal, nullptr, 0);
    return;
  }
  kill(pid, g_forwardSignal);
}

void onStop(int) {
  g_stopRequested = 1;
  forwardStop();
}

}  // namespace

bool stopRequested() { return g_stopRequested != 0; }

bool StallJudge::overdue(Clock::time_point now, std::uint64_t activity) {
  if (!stopSeen_) {
    stopSeen_ = lastMove_ = now;
    lastActivity_ = activity;
  }
  if (activity != lastActivity_) {
    lastActivity_ = activity;
    lastMove_ = now;
  }
  return now - *stopSeen_ >= stopLimit_ || now - *lastMove_ >= stallLimit_;
}

void killWhenStalled(const kx::Child& child, std::uint64_t activity) {
  static StallJudge judge{std::chrono::milliseconds(protocol::kFfmpegStallLimitMs),
                          std::chrono::milliseconds(protocol::kFfmpegStopLimitMs)};
  static bool killed = false;
  if (!g_stopRequested || killed || child.pid() <= 0) return;
  if (!judge.overdue(StallJudge::Clock::now(), activity)) return;
  child.signal(SIGKILL);
  killed = true;
}

void installStopForwarding(int forwarded) {
  g_forwardSignal = forwarded;
  struct sigaction action {};
  action.sa_handler = onStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

namespace {

void forwardTo(pid_t pid, int pidfd) {
  // No handler runs while the target changes: it would see the new child
  // with the old one's mark, or tell the old one after it was replaced.
  sigset_t stops, before;
  sigemptyset(&stops);
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stops, sig);
  sigprocmask(SIG_BLOCK, &stops, &before);
  if (pid != g_forwardPid) g_toldPid.store(0);
  g_forwardPid = pid;
  g_forwardPidfd = pidfd;
  if (g_stopRequested) forwardStop();
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

void setForwardTarget(const kx::Child& child) { forwardTo(child.pid(), child.processFd()); }

void clearForwardTarget() { forwardTo(0, -1); }

std::optional<FfmpegChild> startFfmpeg(const FfmpegSpec& setup) {
  ChildPlan plan;
  plan.argv = setup.argv;
  plan.lookup = ChildPlan::Lookup::SearchPath;
  plan.fallbackFolder = "/usr/bin";
  std::size_t next = 0;
  std::optional<std::size_t> outPipe, progressPipe;
  if (setup.captureStdout) {
    outPipe = next++;
    plan.pipes.push_back({STDOUT_FILENO});
    plan.pipes.push_back({STDERR_FILENO});
  } else {
    plan.pipes.push_back({STDOUT_FILENO, STDERR_FILENO});
  }
  const std::size_t errPipe = next++;
  if (setup.progressFd >= 0) {
    progressPipe = next++;
    plan.pipes.push_back({setup.progressFd});
  }
  plan.passed = setup.passed;
  plan.ignoredSignals = {SIGPIPE};
  plan.deathSignal = setup.deathSignal;

  std::optional<kx::Child> started = kx::startChild(plan);
  if (!started) return std::nullopt;
  FfmpegChild child;
  if (outPipe) child.out = std::move(started->pipe(*outPipe));
  child.err = std::move(started->pipe(errPipe));
  if (progressPipe) child.progress = std::move(started->pipe(*progressPipe));
  child.process = std::move(*started);
  if (setup.forwardStops) setForwardTarget(child.process);
  return child;
}

int waitFfmpeg(FfmpegChild& child) {
  // Before the wait reaps the child and closes its pidfd.
  const pid_t pid = child.process.pid();
  if (pid > 0) child.process.waitForExit(std::chrono::hours(24 * 365));
  clearForwardTarget();
  const std::optional<int> code = child.process.wait();
  return code.value_or(kNotStarted);
}

}  // namespace kx::media
