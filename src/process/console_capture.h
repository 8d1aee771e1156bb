#pragma once
// ConsoleCapture: runs one command line as a child process and hands its joined
// standard output and standard error to the owner in chunks, as they arrive.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "process/child_process.h"

namespace kx {

/// RunProcess's result while the child still runs (Windows' STILL_ACTIVE).
inline constexpr std::int32_t kStillActive = 259;

class ConsoleCapture {
 public:
  /// What a read handler wants next.
  enum class ReadResult {
    KeepReading,
    Stop,  // the run reads no further and RunProcess returns 0; the child is
           // left to finish and is reaped once it exits
  };
  /// The ReadProcess event: one chunk of at most 4096 bytes, in read order.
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

 private:
  // The runner's fields live in a block that every run in progress shares, so a
  // run that outlives its object (see the destructor) still has them to touch.
  struct State {
    ReadHandler readHandler;
    EventPump eventPump;
    std::string commandLine;
    std::int32_t processId = 0;
    bool stopFlag = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace kx
