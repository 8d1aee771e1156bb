// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// ConsoleCapture: runs one command line as a child process and hands its joined
// standard output and standard error to the owner in chunks, as they arrive.
//
// How a run nests. RunProcess waits on the caller's thread; while the child is
// silent it calls the owner's event pump (Form1::pumpEvents, one pass of
// QCoreApplication::processEvents), so any handler of the window may run inside
// a wait and start a run of its own. The progress animation and the preview's
// redraw call the same pump, and a modal dialog's event loop has the same
// effect. There are two runners: the window's (Form1::conApp: the probe and
// the frame grabs) and the conversion host's (Form3::conApp2: conversions).
// - A nested run on the other runner runs to its end while the outer one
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
//
// Who may re-enter. Every entry point that can run while a run waits, and what
// it does then:
//   defer       remembered and carried out when the run on the stack returns
//   pre-empt    takes over: the waiting run stops reading and does nothing more
//   replace     the waiting run is stopped, its tool ended, and a new run starts
//   refuse      nothing happens
//   run-nested  runs inside the wait; the waiting run goes on afterwards
//   end-tool    the waiting run's tool is ended from outside; the run reads what
//               the tool wrote as it ended and returns as after any end of its tool
//
//   entry point (handler)               policy      while ..., and how
//   ----------------------------------  ----------  --------------------------------------------------
//   time bar (tslide_Click)             defer       a probe or grab: RunNesting::deferIfBusy; the grab
//                                                   on the stack then grabs the bar's last second
//                                       run-nested  a conversion alone: the grab runs inside its wait
//   Select Video (Command6_Click)       pre-empt    a probe or grab: RunEpoch::advance, and its probe
//                                                   on the same runner ends the waiting run; a
//                                                   deferred time bar move is forgotten
//                                       run-nested  a conversion: the probe (and the file dialog)
//                                                   run inside its wait
//   a drop on the window (dropEvent),   defer, then answered at once, opened from the next pass of
//   a file given at start               as Select   whichever event loop runs (QTimer 0), by Select
//   (openOutsideVideos)                 Video       Video's own road
//   the probe's first frame grab        run-nested  on the same runner, from the probe's read handler:
//   (getvsize)                                      so it ends the probe's reading, which is done
//   Resize (Command9_Click, startconv2) replace     a conversion: RunEpoch::advance, its tool ended
//                                                   (endToolProcess), its runner replaced by a fresh
//                                                   one, on which the new conversion runs
//                                       run-nested  a probe or grab: the conversion runs to its end
//                                                   inside their wait
//   Stop (stop_Click, stopConversion)   pre-empt    a conversion: RunEpoch::advance and Cancel, the
//                                                   tools ended by name ("vv-ffmpeg.exe", then
//                                                   "v-ffmpeg.exe")
//                                       end-tool    a probe or grab: its run is not cancelled, but
//                                                   its tool is ended with the conversion's, since
//                                                   "vv-ffmpeg.exe" ends with "v-ffmpeg.exe". A
//                                                   probe's tool then reports its input as of
//                                                   unknown format, and the selection is refused
//                                                   with that message; a time bar grab leaves the
//                                                   frame file, and so the preview, as it was; a
//                                                   first frame missed at second 1 is grabbed at
//                                                   second 0, which runs once Stop has returned
//   the close (closeEvent, the close    pre-empt    everything: RunEpoch::close (no ticket holds
//   picture, the stop-signal notifier,  all         again), the window's runner dropped, one last
//   aboutToQuit: shutDown)                          pass of events, the host's runner dropped, the
//                                                   tools ended; every run on the stack returns
//   any handler after the close         refuse      Form1::dispatch; the pump no longer pumps, the
//                                                   read handlers no longer read
//   modal dialogs (the file dialog,     run-nested  their event loop pumps as the runner does, so the
//   message boxes)                                  rows above hold inside them; the waiting run
//                                                   reads nothing until the dialog closes; after
//                                                   one, a handler returns or checks isClosing
//   timers (time1's pictures, the run   run-nested  they draw and start no run
//   state ticker), sizing, panels,
//   Open Conversion Folder
//
// While a modal dialog is open inside a conversion's wait, the conversion is
// not read: its progress stands still, and a tool that has filled its pipe
// waits until the dialog closes.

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
