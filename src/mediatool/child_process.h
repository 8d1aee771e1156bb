#pragma once
// Starting Debian's ffmpeg or ffprobe as a child that cannot outlive the tool:
// the child asks the kernel for a signal when its parent dies, and exits at
// once if the parent is already gone by then.

#include <sys/types.h>

#include <string>
#include <vector>

namespace kx::media {

struct ChildSpec {
  std::vector<std::string> argv;  // argv[0] is looked up on PATH, then in /usr/bin
  int deathSignal = 9;            // sent to the child when the tool dies (SIGKILL)
  bool captureStdout = false;     // else the child's stdout is the tool's stderr
  int progressFd = -1;            // a further pipe on this descriptor of the child
};

struct Child {
  pid_t pid = -1;   // -1: could not start
  int out = -1;     // read ends, close-on-exec; -1 when not asked for
  int err = -1;
  int progress = -1;
};

/// Starts the child with /dev/null as its standard input and its standard
/// error on a pipe. The parent's pid is recorded before fork so that a parent
/// that dies before the death signal is armed is still noticed.
Child startChild(const ChildSpec& setup);

/// Waits for the child; its exit code, or 128 + the signal that ended it.
int waitChild(pid_t pid);

/// SIGTERM and SIGINT sent to the tool go on to the running child as SIGTERM
/// (FFmpeg then finishes its output file); the tool keeps reading until the
/// child has ended. SIGPIPE is ignored so a closed reader never cuts a
/// conversion short.
void installStopForwarding();

/// Names the child that stop signals go to (0: none).
void setForwardTarget(pid_t pid);

}  // namespace kx::media
