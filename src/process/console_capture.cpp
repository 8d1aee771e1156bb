// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/console_capture.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "common/tool_protocol.h"
#include "process/captured_child.h"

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

// Sleeps until the silent pipe has data, or has ended, or kIdleWaitMs passed,
// rather than polling in a busy loop. True when it has ended: no writer left
// and nothing unread.
bool silentPipeEnded(int readFd) {
  pollfd p{readFd, POLLIN, 0};
  return poll(&p, 1, kIdleWaitMs) > 0 && !(p.revents & POLLIN);
}

ssize_t readChunk(int readFd, char (&buffer)[kChunkSize]) {
  ssize_t got;
  do {
    got = read(readFd, buffer, sizeof buffer);
  } while (got < 0 && errno == EINTR);
  return got;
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
  // The run's steps are static: from here on it touches the shared block only,
  // never this object, which its owner may destroy while the run waits.
  const std::shared_ptr<State> state = state_;
  std::optional<Child> child;
  std::int32_t exitCode = 0;
  try {
    child = startRun(*state, cmdLine);
    if (child) exitCode = exitCodeAfter(*child, readUntilEnd(*state, child->pipe(0).get()));
  } catch (...) {
    // Out of memory, or a handler or the event pump that threw after all: no
    // exit code.
    exitCode = 0;
  }
  endRun(*state, child);
  return exitCode;
}

std::optional<Child> ConsoleCapture::startRun(State& state, const std::string& cmdLine) {
  state.commandLine = cmdLine;
  std::optional<Child> child = startCapturedChild(cmdLine);
  if (child) {
    state.processId = static_cast<std::int32_t>(child->pid());
    state.processFd = child->processFd();
    state.readFd = child->pipe(0).get();
  }
  return child;
}

ConsoleCapture::RunEnd ConsoleCapture::readUntilEnd(State& state, int readFd) {
  char buffer[kChunkSize];
  state.stopFlag = false;
  // The flag is also raised from inside the pump or a handler: by Cancel, by a
  // nested run of this runner as it ends, or by the runner's destruction.
  while (!state.stopFlag) {
    int waiting = 0;
    if (ioctl(readFd, FIONREAD, &waiting) != 0) return RunEnd::Stopped;
    if (waiting <= 0) {
      if (silentPipeEnded(readFd)) return RunEnd::OutputEnded;
      if (const EventPump pump = state.eventPump) pump();
      continue;
    }
    const ssize_t got = readChunk(readFd, buffer);
    if (got <= 0) return RunEnd::OutputEnded;
    // A copy, so that a handler may replace the handler (or drop the runner)
    // while it runs.
    if (const ReadHandler handler = state.readHandler) {
      if (handler(std::string_view(buffer, static_cast<std::size_t>(got))) == ReadResult::Stop)
        return RunEnd::HandlerStopped;
    }
  }
  return RunEnd::Stopped;
}

std::string ConsoleCapture::TakeUnread() {
  std::string unread;
  char buffer[kChunkSize];
  for (int waiting = 0; state_->readFd >= 0 && ioctl(state_->readFd, FIONREAD, &waiting) == 0 && waiting > 0;) {
    const ssize_t got = readChunk(state_->readFd, buffer);
    if (got <= 0) break;
    unread.append(buffer, static_cast<std::size_t>(got));
  }
  return unread;
}

std::int32_t ConsoleCapture::exitCodeAfter(Child& child, RunEnd end) {
  // The child is neither waited for nor stopped after a stop; after the end of
  // its output it gets a short moment to finish exiting.
  std::optional<int> code = child.tryWait();
  if (!code && end == RunEnd::OutputEnded && child.waitForExit(kExitGrace)) code = child.tryWait();
  return end == RunEnd::HandlerStopped ? 0 : code.value_or(kStillActive);
}

void ConsoleCapture::endRun(State& state, std::optional<Child>& child) {
  // A child still running is handed to the reaper here.
  state.processFd = -1;
  state.readFd = -1;
  child.reset();
  state.processId = 0;
  state.commandLine.clear();
  state.stopFlag = true;
}

}  // namespace kx
