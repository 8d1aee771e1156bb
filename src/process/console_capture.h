// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// ConsoleCapture: runs one command line as a child process and hands its joined
// standard output and standard error to the owner in chunks, as they arrive.
//
// How a run nests. RunProcess waits on the caller's thread; while the child is
// silent it calls the owner's event pump, so any handler of the owner may run
// inside a wait and start a run of its own.
// - A nested run on another runner runs to its end while the outer one
//   waits; the outer then goes on with the output that waited in its pipe.
// - A nested run on the same runner ends the outer run: once the nested one
//   has returned, the outer returns at its next check as if cancelled.
// - An owner that is done with a run just cancels or drops its runner, even
//   from inside that run's handler or pump: a runner destroyed while its
//   RunProcess is on the stack acts as cancelled (the run raises no further
//   event, pumps no more, never touches the object again and returns at its
//   next check). No owner keeps a dropped runner alive.
// - After RunProcess returns, a handler assumes nothing it saw before: it took
//   a RunEpoch ticket before the run and goes on only while the ticket holds
//   (process/run_guard.h).
// Which of the window's handlers may re-enter, and how, is the table at the
// top of app/form1.h.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/exit_codes.h"
#include "process/child_process.h"

namespace kx {

class ConsoleCapture {
 public:
  /// What a read handler wants next.
  enum class ReadResult {
    KeepReading,
    Stop,  // the run reads no further and RunProcess returns 0; the child is
           // left to finish and is reaped once it exits
  };
  /// The ReadProcess event: one chunk of at most kReadChunk bytes
  /// (common/tool_protocol.h), in read order.
  /// It runs before the runner reads again. It may call RunProcess (a nested
  /// run) or Cancel on the same object.
  using ReadHandler = std::function<ReadResult(std::string_view readData)>;
  /// Lets the user interface process its pending events; called while the
  /// child has nothing waiting.
  using EventPump = std::function<void()>;

  ConsoleCapture() = default;
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;
  /// May run while a RunProcess of this object is still on the stack (an owner
  /// that drops its runner from inside a handler or the event pump). Such a run
  /// then acts as if cancelled: it raises no further event, pumps no more, and
  /// returns at its next check.
  ~ConsoleCapture();

  void setReadHandler(ReadHandler handler) { state_->readHandler = std::move(handler); }
  void setEventPump(EventPump pump) { state_->eventPump = std::move(pump); }

  /// Runs cmdLine (split by the Windows C runtime rules, never through a shell)
  /// and returns when its output has ended or the run was cancelled: the exit
  /// code, 259 while the child still runs, 0 for every failure. Never throws.
  std::int32_t RunProcess(const std::string& cmdLine);

  /// Stops the run in progress at its next check; no effect on a later run.
  void Cancel() { state_->stopFlag = true; }

  /// What the running child has written that no handler has read yet, read
  /// now without waiting ("" when no run is in progress): the last words of
  /// a child ended from inside a handler or the event pump.
  std::string TakeUnread();

  const std::string& CommandLine() const { return state_->commandLine; }
  std::int32_t ProcessID() const { return state_->processId; }
  /// The running child's pidfd, -1 when none runs (or the kernel gave none):
  /// for ending that very process (process/end_tool.h).
  int ProcessFd() const { return state_->processFd; }

 private:
  // The runner's fields live in a block that every run in progress shares, so a
  // run that outlives its object (see the destructor) still has them to touch.
  struct State {
    ReadHandler readHandler;
    EventPump eventPump;
    std::string commandLine;
    std::int32_t processId = 0;
    int processFd = -1;  // owned by the run's Child
    int readFd = -1;     // the run's pipe, owned by its Child
    bool stopFlag = false;
  };
  // Why a run's reading ended.
  enum class RunEnd {
    Stopped,         // cancelled, ended by a nested run, or the runner dropped
    OutputEnded,     // the child closed its end of the pipe
    HandlerStopped,  // the read handler asked to stop
  };
  // RunProcess's steps, static so that they cannot reach the object.
  static std::optional<Child> startRun(State& state, const std::string& cmdLine);
  static RunEnd readUntilEnd(State& state, int readFd);
  static std::int32_t exitCodeAfter(Child& child, RunEnd end);
  static void endRun(State& state, std::optional<Child>& child);

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace kx
