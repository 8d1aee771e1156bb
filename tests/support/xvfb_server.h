// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A private X server for the tests that run the real program on a display.

#include <sys/types.h>

#include <string>

namespace kxtest {

/// An Xvfb of the test's own. Xvfb picks a free display itself and names it
/// on a pipe once it takes clients (-displayfd): no guessing of free numbers,
/// no race with other servers. Ended (SIGTERM, then waited for) by stop() or
/// with this object.
class XvfbServer {
 public:
  XvfbServer() = default;
  ~XvfbServer() { stop(); }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  /// Starts the server with one screen of `screen` (WIDTHxHEIGHTxDEPTH) and
  /// waits until it takes clients; its display (":N"), or "" when it did not
  /// come up (then nothing of it is left running).
  std::string start(const std::string& screen = "1024x768x24");
  void stop();

  pid_t pid() const { return pid_; }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace kxtest
