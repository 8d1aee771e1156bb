// SPDX-License-Identifier: GPL-3.0-or-later
#include "xvfb_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace kxtest {

// A KX_XVFB_START set in the environment wins; when it is unset or empty, the build's
// KX_XVFB_START is used.
const char* xvfbStarter() {
  const char* given = std::getenv("KX_XVFB_START");
  return given && *given ? given : KX_XVFB_START;
}

std::string XvfbServer::start(const std::string& screen) {
  // Ends any earlier server first, so a restarted object never leaves its old keeper running
  // unowned.
  stop();
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  const char* args[] = {xvfbStarter(), "--screen", screen.c_str(), nullptr};
  if (posix_spawn(&pid_, args[0], &actions, nullptr, const_cast<char**>(args), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The child holds the only other write end (pipes are close-on-exec), so once the starter closes
  // stdout or exits, read returns 0 instead of blocking.
  close(out[1]);
  // The starter gives up on a server that does not answer in time, so this
  // read ends: with the display's line, or with nothing.
  std::string line;
  char c = 0;
  for (;;) {
    // A failed spawn reads nothing, leaving the line empty so start returns "".
    const ssize_t n = pid_ > 0 ? read(out[0], &c, 1) : 0;
    if (n < 0 && errno == EINTR) continue;
    if (n != 1 || c == '\n') break;
    line += c;
  }
  close(out[0]);
  // A line not starting with ':' is failure; stop() then kills and reaps the starter.
  if (line.empty() || line.front() != ':') {
    stop();
    return {};
  }
  display_ = line;
  return display_;
}

void XvfbServer::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Retries on EINTR so the keeper is always reaped and leaves no zombie.
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
  display_.clear();
}

}  // namespace kxtest
