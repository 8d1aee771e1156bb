// SPDX-License-Identifier: GPL-3.0-or-later
#include "mediatool/ffmpeg_child.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

namespace kx::media {
namespace {

volatile sig_atomic_t g_forwardPid = 0;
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
  kill(pid, g_forwardSignal);
}

void onStop(int) {
  g_stopRequested = 1;
  forwardStop();
}

}  // namespace

bool stopRequested() { return g_stopRequested != 0; }

void killWhenStopOverdue(pid_t pid) {
  static std::optional<std::chrono::steady_clock::time_point> stopSeen;
  static bool killed = false;
  if (!g_stopRequested || killed || pid <= 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (!stopSeen) stopSeen = now;
  if (now - *stopSeen < std::chrono::milliseconds(kStopGraceMs)) return;
  kill(pid, SIGKILL);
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

void setForwardTarget(pid_t pid) {
  // No handler runs while the target changes: it would see the new child
  // with the old one's mark, or tell the old one after it was replaced.
  sigset_t stops, before;
  sigemptyset(&stops);
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stops, sig);
  sigprocmask(SIG_BLOCK, &stops, &before);
  if (pid != g_forwardPid) g_toldPid.store(0);
  g_forwardPid = pid;
  if (g_stopRequested) forwardStop();
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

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
  plan.ignoredSignals = {SIGPIPE};
  plan.deathSignal = setup.deathSignal;

  std::optional<kx::Child> started = kx::startChild(plan);
  if (!started) return std::nullopt;
  FfmpegChild child;
  if (outPipe) child.out = std::move(started->pipe(*outPipe));
  child.err = std::move(started->pipe(errPipe));
  if (progressPipe) child.progress = std::move(started->pipe(*progressPipe));
  child.process = std::move(*started);
  setForwardTarget(child.process.pid());
  return child;
}

int waitFfmpeg(FfmpegChild& child) {
  const std::optional<int> code = child.process.wait();
  setForwardTarget(0);
  return code.value_or(kNotStarted);
}

}  // namespace kx::media
