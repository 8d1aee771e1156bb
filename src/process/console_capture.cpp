// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/console_capture.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "common/tool_protocol.h"
#include "platform/command_line.h"

namespace kx {
namespace {

constexpr std::size_t kChunkSize = protocol::kReadChunk;
// How long a silent child's pipe is waited on before the event pump runs once:
// as often as a 50 Hz display refreshes, so the window keeps up, while each
// wake-up costs the waiting program processor time (at 10 ms the wake-ups alone
// came to about 1 % of a conversion's tool time).
constexpr int kIdleWaitMs = 20;
// After the end of the output, how long an exiting child is given to become
// reapable, so a normal run reports its real exit code rather than 259.
constexpr std::chrono::milliseconds kExitGrace{250};

// Starts argv[0] directly, looked up on PATH as the system's own start-up
// would. Standard input is /dev/null, standard output and standard error both
// one pipe. A missing program is a failed start here, not a child exiting 127.
// The child gets SIGTERM when this program dies, however it dies: the media
// tool then finishes and places its file and ends its own child.
std::optional<Child> startCapturedChild(const std::vector<std::string>& argv) {
  ChildPlan plan;
  plan.argv = argv;
  plan.lookup = ChildPlan::Lookup::SearchPath;
  plan.pipes = {{STDOUT_FILENO, STDERR_FILENO}};
  plan.deathSignal = SIGTERM;
  return startChild(plan);
}

}  // namespace

ConsoleCapture::~ConsoleCapture() {
  // A run of this object may still be on the stack: it keeps the shared block
  // alive, stops at its next check, and has no owner left to tell anything.
  state_->stopFlag = true;
  state_->readHandler = nullptr;
  state_->eventPump = nullptr;
}

std::int32_t ConsoleCapture::RunProcess(const std::string& cmdLine) {
  // Everything below is this call's own, except the shared block, which a
  // nested run and the owner also touch.
  const std::shared_ptr<State> state = state_;

  std::int32_t exitCode = 0;
  std::optional<Child> child;

  const auto run = [&]() {
    state->commandLine = cmdLine;
    const std::vector<std::string> argv = splitCommandLine(cmdLine);
    if (argv.empty()) return;
    child = startCapturedChild(argv);
    if (!child) return;
    state->processId = static_cast<std::int32_t>(child->pid());
    state->processFd = child->processFd();
    const int readFd = child->pipe(0).get();

    char buffer[kChunkSize];
    bool outputEnded = false;
    bool handlerStopped = false;
    state->stopFlag = false;
    while (!state->stopFlag) {
      int waiting = 0;
      if (ioctl(readFd, FIONREAD, &waiting) != 0) {
        state->stopFlag = true;
        continue;
      }
      if (waiting <= 0) {
        // Rather than polling in a busy loop: sleep until data, the pipe's end,
        // or kIdleWaitMs, whichever comes first; then pump once.
        pollfd p{readFd, POLLIN, 0};
        if (poll(&p, 1, kIdleWaitMs) > 0 && !(p.revents & POLLIN)) {
          outputEnded = true;  // no writer left and nothing unread: pipe broken
          state->stopFlag = true;
          continue;
        }
        if (const EventPump pump = state->eventPump) pump();
        continue;
      }
      ssize_t got;
      do {
        got = read(readFd, buffer, sizeof buffer);
      } while (got < 0 && errno == EINTR);
      if (got <= 0) {
        outputEnded = true;
        state->stopFlag = true;
        continue;
      }
      // A copy, so that a handler may replace the handler (or drop the runner)
      // while it runs.
      if (const ReadHandler handler = state->readHandler) {
        if (handler(std::string_view(buffer, static_cast<std::size_t>(got))) == ReadResult::Stop) {
          handlerStopped = true;
          state->stopFlag = true;
        }
      }
    }

    // The child is neither waited for nor stopped after a cancel; after the end
    // of its output it gets a short moment to finish exiting.
    std::optional<int> code = child->tryWait();
    if (!code && outputEnded && child->waitForExit(kExitGrace)) code = child->tryWait();
    exitCode = handlerStopped ? 0 : code.value_or(kStillActive);
  };

  try {
    run();
  } catch (...) {
    // Out of memory, or a handler or the event pump that threw after all: no
    // exit code.
    exitCode = 0;
  }

  // A child still running is handed to the reaper here.
  state->processFd = -1;
  child.reset();
  state->processId = 0;
  state->commandLine.clear();
  state->stopFlag = true;
  return exitCode;
}

}  // namespace kx
