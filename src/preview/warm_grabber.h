// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's side of the warm grabber: the grab tool started as a server
// for the selected video (common/grab_server_protocol.h), fed the very
// command lines the one-shot grab runs. The server dies with the window (its
// death signal), is ended with its whole process group, and is never waited
// for beyond a deadline: whoever uses it falls back to the one-shot grab when
// it is missing, stuck or dead.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "common/grab_server_protocol.h"
#include "common/unique_fd.h"
#include "process/child_process.h"

namespace kx {

class WarmGrabber {
 public:
  /// `tool` is the grab tool's path; `fifoFolder` a private folder of this
  /// user's (the frame folder) where the request FIFO is made for a moment.
  WarmGrabber(std::string tool, std::string fifoFolder, int idleMs);
  ~WarmGrabber();
  WarmGrabber(const WarmGrabber&) = delete;
  WarmGrabber& operator=(const WarmGrabber&) = delete;

  /// Starts the server; false when it could not be started.
  bool start();
  /// True while the server runs (it ends by itself after its idle time).
  bool running();
  /// Ends the server and its process group at once, and reaps it.
  void stop();
  /// The server's process id (0 when none runs).
  pid_t pid() const { return child_.pid(); }

  /// Sends one grab: its id, or nullopt when the server cannot take it (it
  /// is then stopped).
  std::optional<std::uint32_t> request(const std::string& commandLine, grabserve::Pictures pictures, int fitWidth,
                                       int fitHeight);
  /// The next answer, waiting at most `limit`; nullopt when none came in
  /// time, or when the server ended or spoke nonsense (it is then stopped).
  std::optional<grabserve::Answer> next(std::chrono::milliseconds limit);

 private:
  std::string tool_;
  std::string fifoFolder_;
  int idleMs_;
  Child child_;
  UniqueFd requests_;
  std::string fifoPath_;
  std::string answers_;
  std::uint32_t lastId_ = 0;
};

}  // namespace kx
