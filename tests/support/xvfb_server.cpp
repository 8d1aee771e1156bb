// SPDX-License-Identifier: GPL-3.0-or-later
#include "xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_support.h"

namespace kxtest {

std::string XvfbServer::start(const std::string& screen) {
  stop();
  int ready[2];
  if (pipe(ready) != 0) return {};
  fcntl(ready[0], F_SETFD, FD_CLOEXEC);
  pid_ = startLogged(
      {"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"});
  close(ready[1]);
  std::string number;
  pollfd wait{ready[0], POLLIN, 0};
  while (pid_ > 0 && poll(&wait, 1, 20000) == 1) {
    char c = 0;
    if (read(ready[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(ready[0]);
  if (number.empty()) {
    stop();
    return {};
  }
  display_ = ":" + number;
  return display_;
}

void XvfbServer::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
  display_.clear();
}

}  // namespace kxtest
