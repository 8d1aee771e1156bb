// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Starting Debian's ffmpeg or ffprobe as a child that cannot outlive the tool:
// the kernel sends the child a signal when the tool dies, and a tool already
// gone by the time that signal is armed makes the start fail.

#include <signal.h>
#include <sys/types.h>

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
/// file), once per child however often the stop comes; the tool keeps reading
/// until the child has ended. SIGPIPE is ignored
/// so a closed reader never cuts a conversion short.
void installStopForwarding(int forwarded = SIGTERM);

/// True once a stop signal has reached the tool.
bool stopRequested();

/// How long a child may take to end after a stop before it is killed.
inline constexpr int kStopGraceMs = 3000;

/// Kills `pid`, a child not yet waited for, when a stop came more than
/// kStopGraceMs ago and it still runs: called while the tool waits, so that
/// no child stuck on its input keeps the tool alive.
void killWhenStopOverdue(pid_t pid);

/// Names the child that stop signals go to (0: none).
void setForwardTarget(pid_t pid);

}  // namespace kx::media
