#pragma once
// ConsoleCapture: runs one command line as a child process and hands its joined
// standard output and standard error to the owner in chunks, as they arrive.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kx {

class ConsoleCapture {
 public:
  /// The ReadProcess event: one chunk of at most 4096 bytes, in read order.
  /// It runs before the runner reads again. It may call RunProcess (a nested
  /// run) or Cancel on the same object. If it throws, the run reads no further
  /// and RunProcess returns 0.
  using ReadHandler = std::function<void(std::string_view readData)>;
  /// Lets the user interface process its pending events; called while the
  /// child has nothing waiting.
  using EventPump = std::function<void()>;

  ConsoleCapture() = default;
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;
  ~ConsoleCapture() = default;

  void setReadHandler(ReadHandler handler) { readHandler_ = std::move(handler); }
  void setEventPump(EventPump pump) { eventPump_ = std::move(pump); }

  /// Runs cmdLine (split by the Windows C runtime rules, never through a shell)
  /// and returns when its output has ended or the run was cancelled: the exit
  /// code, 259 while the child still runs, 0 for every failure. Never throws.
  std::int32_t RunProcess(const std::string& cmdLine);

  /// Stops the run in progress at its next check; no effect on a later run.
  void Cancel() { stopFlag_ = true; }

  const std::string& CommandLine() const { return commandLine_; }
  std::int32_t ProcessID() const { return processId_; }

 private:
  ReadHandler readHandler_;
  EventPump eventPump_;
  std::string commandLine_;
  std::int32_t processId_ = 0;
  bool stopFlag_ = false;
};

}  // namespace kx
