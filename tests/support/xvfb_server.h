// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A private X server for the C++ tests and benches that run the real program on
// a display, by way of xvfb-start, the one starter every test, bench and script
// shares.

#include <sys/types.h>

#include <string>

namespace kxtest {

/// An Xvfb of the caller's own, kept by an xvfb-start: the server picks a free
/// display and is waited for until it answers. Ended (the keeper told, then
/// waited for) by stop() or with this object; it also dies with the thread
/// that started it (the keeper's death signal follows its parent thread).
class XvfbServer {
 public:
  XvfbServer() = default;
  ~XvfbServer() { stop(); }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  /// Starts the server with one screen of `screen` (WIDTHxHEIGHTxDEPTH) and
  /// waits until it takes clients; its display (":N"), or "" when it did not
  /// come up (then nothing of it is left running and the starter has said
  /// why on stderr).
  std::string start(const std::string& screen = "1024x768x24");
  void stop();

  /// The keeper's process id: the server ends when it does.
  pid_t pid() const { return pid_; }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

/// The starter program (xvfb-start) this build made.
const char* xvfbStarter();

}  // namespace kxtest
