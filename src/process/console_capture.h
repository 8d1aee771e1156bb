// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// ConsoleCapture: runs one command line as a child process and hands its joined
// standard output and standard error to the owner in chunks, as they arrive.
//
// How runs nest (the one rule for every handler of the program):
// - RunProcess waits on the caller's thread. While the child is silent it calls
//   the event pump, which lets the window's pending events run, so any handler
//   may run inside a wait, and may start a run of its own. The program's only
//   processEvents calls are that pump (Form1::pumpEvents, which the preview's
//   redraw and the progress animation also call, with the same effect) and
//   the close's one pass.
// - A nested run runs to its end while the outer one waits: the outer run reads
//   and pumps nothing meanwhile. Nested on another runner, it leaves the outer
//   run to go on with its own output, which has waited in its pipe; nested on
//   the same runner, it ends the outer run, which returns at its next check as
//   if cancelled (as after a Cancel, or a runner released or destroyed).
// - After RunProcess returns, a handler may assume nothing it saw before: a
//   newer selection, a Stop, a replaced conversion, the window's close or the
//   owner's end may all have happened. It takes a RunEpoch ticket before the
//   run and goes on only while the ticket holds; a request that would nest a
//   run of its owner is deferred with RunNesting and carried out once the run
//   on the stack returns (both in process/run_guard.h).

#include <cstdint>
#include <functional>
#include <memory>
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
    bool stopFlag = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace kx
