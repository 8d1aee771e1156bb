// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Starting Debian's ffmpeg or ffprobe as a child that cannot outlive the tool:
// the kernel sends the child a signal when the tool dies, and a tool already
// gone by the time that signal is armed makes the start fail.

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "process/child_process.h"

namespace kx::media {

struct FfmpegSpec {
  std::vector<std::string> argv;  // argv[0] is looked up on PATH, then in /usr/bin
  int deathSignal = SIGKILL;      // sent to the child when the tool dies
  bool captureStdout = false;     // else the child's stdout is the tool's stderr
  int progressFd = -1;            // a further pipe on this descriptor of the child
  std::vector<kx::ChildPlan::Passed> passed;  // files the child reads or writes through
  bool forwardStops = true;       // stop signals sent to the tool go on to this child
};

struct FfmpegChild {
  kx::Child process;
  // The read ends; empty when not asked for. A pipe read to its end may be
  // closed (reset) by the reader.
  UniqueFd out;
  UniqueFd err;
  UniqueFd progress;
};

/// Starts the child with /dev/null as its standard input and its standard
/// error on a pipe, SIGPIPE ignored (a vanished reader must not stop FFmpeg
/// before it finishes its file), every other signal at its default. Stop
/// signals sent to the tool go to this child from now on. nullopt when it
/// could not be started (the program is missing, the tool is ending).
std::optional<FfmpegChild> startFfmpeg(const FfmpegSpec& setup);

/// Waits for the child; its exit code, or kEndedBySignal + the signal that
/// ended it (kNotStarted when it cannot be waited for). Stop signals go nowhere afterwards.
int waitFfmpeg(FfmpegChild& child);

/// SIGTERM, SIGINT and SIGHUP sent to the tool go on to the running child as
/// `forwarded` (SIGTERM for a conversion: FFmpeg then finishes its output
/// file), once per child however often the stop comes (a second signal makes
/// FFmpeg abandon its file); the tool keeps reading
/// until the child has ended. SIGPIPE is ignored
/// so a closed reader never cuts a conversion short.
void installStopForwarding(int forwarded = SIGTERM);

/// True once a stop signal has reached the tool.
bool stopRequested();

/// Decides, once a stop has come, whether FFmpeg is still finishing its file
/// or has stalled. `activity` is any count that grows while FFmpeg works (the
/// bytes it has said and written); a stop that saw no growth for `stallLimit`,
/// or that came more than `stopLimit` ago, is overdue.
class StallJudge {
 public:
  using Clock = std::chrono::steady_clock;
  StallJudge(std::chrono::milliseconds stallLimit, std::chrono::milliseconds stopLimit)
      : stallLimit_(stallLimit), stopLimit_(stopLimit) {}
  /// Called while FFmpeg runs after the stop; true once it should be killed.
  bool overdue(Clock::time_point now, std::uint64_t activity);

 private:
  std::chrono::milliseconds stallLimit_, stopLimit_;
  std::optional<Clock::time_point> stopSeen_, lastMove_;
  std::uint64_t lastActivity_ = 0;
};

/// Kills `child` once a stop has come and the StallJudge with the protocol's
/// limits finds it overdue: called while the tool waits, so that a FFmpeg
/// stuck on its input never keeps the tool alive, while one still writing its
/// file is let finish.
void killWhenStalled(const kx::Child& child, std::uint64_t activity);

/// Names the child that stop signals go to, through its pidfd where it has one.
void setForwardTarget(const kx::Child& child);
/// Stop signals go nowhere from now on.
void clearForwardTarget();

}  // namespace kx::media
