// SPDX-License-Identifier: GPL-3.0-or-later
// xvfb-start: the one way the tests, benches and scripts start an X server.
//
//   xvfb-start [--screen WxHxD] [--displays FIRST-LAST] [--log FILE] [--timeout
//   S] [-- COMMAND ARG...]
//
// Starts Xvfb on a free display (Xvfb's own choice, or the first free one of
// FIRST..LAST), waits until the server answers an X connection setup (no fixed
// sleep; at most S seconds, 30 by default), then:
//  - with a COMMAND, runs it with DISPLAY set, ends the server once it is over
//    and exits with its status (128 + N for a signal);
//  - without, prints the display (":N") on a line, closes its output and stays
//    as the server's keeper: SIGTERM, SIGINT or SIGHUP, or the death of the
//    process that started it, ends the server, then the keeper (status 0);
//    the server ending on its own ends the keeper with status 1.
// Either way the server is gone when xvfb-start has ended: it dies with its
// keeper even if the keeper is killed outright. A server that does not come
// up is reported on stderr with status 2.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kNotUp = 2;

struct Options {
  std::string screen = "1024x768x24";
  std::string log = "/dev/null";
  int first = -1, last = -1;  // -1: Xvfb picks
  int timeoutS = 30;
  std::vector<char*> command;
};

[[noreturn]] void giveUp(const std::string& why, int code = kNotUp) {
  std::fprintf(stderr, "xvfb-start: %s\n", why.c_str());
  std::exit(code);
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--") {
      o.command.assign(argv + i + 1, argv + argc);
      break;
    } else if (arg == "--screen" && hasValue) {
      o.screen = argv[++i];
    } else if (arg == "--log" && hasValue) {
      o.log = argv[++i];
    } else if (arg == "--timeout" && hasValue) {
      o.timeoutS = std::atoi(argv[++i]);
    } else if (arg == "--displays" && hasValue && std::sscanf(argv[i + 1], "%d-%d", &o.first, &o.last) == 2 &&
               o.first >= 0 && o.first <= o.last) {
      ++i;
    } else {
      giveUp(
          "usage: xvfb-start [--screen WxHxD] [--displays FIRST-LAST] "
          "[--log FILE] [--timeout S] "
          "[-- COMMAND ARG...]");
    }
  }
  if (o.timeoutS <= 0) giveUp("--timeout takes a number of seconds above 0");
  o.command.push_back(nullptr);
  return o;
}

long long nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

int remainingMs(long long deadline) { return static_cast<int>(std::max(0LL, deadline - nowMs())); }

void endServer(pid_t server) {
  kill(server, SIGTERM);
  while (waitpid(server, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Xvfb on `display` (empty: its own choice), naming the display it took on
// `ready` once it listens. Dies with this process (death signal), even when
// this one is killed outright.
pid_t spawnServer(const Options& o, const std::string& display, int ready, const sigset_t& oldMask) {
  const pid_t keeper = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != keeper) _exit(127);
  sigprocmask(SIG_SETMASK, &oldMask, nullptr);
  const int in = open("/dev/null", O_RDONLY);
  const int log = open(o.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
  if (in < 0 || log < 0 || dup2(in, 0) < 0 || dup2(log, 1) < 0 || dup2(log, 2) < 0) _exit(127);
  const std::string fd = std::to_string(ready);
  std::vector<const char*> args{"Xvfb"};
  if (!display.empty()) args.push_back(display.c_str());
  for (const char* a : {"-displayfd", fd.c_str(), "-screen", "0", o.screen.c_str(), "-nolisten", "tcp", "-noreset"})
    args.push_back(a);
  args.push_back(nullptr);
  execvp("Xvfb", const_cast<char**>(args.data()));
  _exit(127);
}

// The display number the server writes on `ready`; "" when it ended first
// (the display was taken), "timeout" when the deadline passed.
std::string readDisplayNumber(int ready, long long deadline) {
  std::string number;
  pollfd wait{ready, POLLIN, 0};
  for (;;) {
    const int n = poll(&wait, 1, remainingMs(deadline));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return "timeout";
    char c = 0;
    const ssize_t got = read(ready, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got != 1) return {};
    if (c == '\n') return number;
    number += c;
  }
}

// The server at :N completes an X connection setup (byte 1 of the reply is 1).
bool answers(const std::string& number, long long deadline) {
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  std::snprintf(where.sun_path, sizeof where.sun_path, "/tmp/.X11-unix/X%s", number.c_str());
  do {
    const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    // Little-endian, protocol 11.0, no authorisation.
    const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    bool ok = false;
    if (connect(s, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0 &&
        write(s, setup, sizeof setup) == static_cast<ssize_t>(sizeof setup)) {
      pollfd wait{s, POLLIN, 0};
      unsigned char reply = 0;
      ok = poll(&wait, 1, remainingMs(deadline)) == 1 && read(s, &reply, 1) == 1 && reply == 1;
    }
    close(s);
    if (ok) return true;
    poll(nullptr, 0, 50);
  } while (remainingMs(deadline) > 0);
  return false;
}

// Starts the server and waits until it answers: its pid and display number.
std::pair<pid_t, std::string> startServer(const Options& o, const sigset_t& oldMask) {
  const long long deadline = nowMs() + o.timeoutS * 1000LL;
  std::vector<std::string> tries;
  if (o.first < 0) tries.emplace_back();
  for (int n = o.first; o.first >= 0 && n <= o.last; ++n) {
    // A display with a lock or a socket is somebody's, running or not.
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    const std::string socketPath = "/tmp/.X11-unix/X" + std::to_string(n);
    if (access(lock.c_str(), F_OK) != 0 && access(socketPath.c_str(), F_OK) != 0)
      tries.push_back(":" + std::to_string(n));
  }
  for (const std::string& display : tries) {
    int ready[2];
    if (pipe(ready) != 0) giveUp("no pipe: " + std::string(std::strerror(errno)));
    fcntl(ready[0], F_SETFD, FD_CLOEXEC);
    const pid_t server = spawnServer(o, display, ready[1], oldMask);
    close(ready[1]);
    if (server < 0) giveUp("cannot start Xvfb: " + std::string(std::strerror(errno)));
    const std::string number = readDisplayNumber(ready[0], deadline);
    close(ready[0]);
    if (number == "timeout") {
      endServer(server);
      giveUp("Xvfb" + (display.empty() ? "" : " on " + display) + " did not name its display within " +
             std::to_string(o.timeoutS) + " s (its messages: " + o.log + ")");
    }
    if (!number.empty()) {
      if (answers(number, deadline)) return {server, number};
      endServer(server);
      giveUp("Xvfb on :" + number + " did not answer an X connection within " + std::to_string(o.timeoutS) + " s");
    }
    endServer(server);  // it ended: that display was taken, or Xvfb cannot run
  }
  giveUp(o.first < 0 ? "Xvfb ended without taking a display (its messages: " + o.log + ")"
                     : "no display between :" + std::to_string(o.first) + " and :" + std::to_string(o.last) +
                           " could be taken (Xvfb's messages: " + o.log + ")");
}

int statusCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  // Dies with its owner: the death signal asks for an orderly end below.
  const pid_t owner = getppid();
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != owner) return 0;
  // Every signal that matters is taken in turn by sigwaitinfo, never by a
  // handler.
  sigset_t wanted, oldMask;
  sigemptyset(&wanted);
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&wanted, s);
  sigprocmask(SIG_BLOCK, &wanted, &oldMask);
  signal(SIGPIPE, SIG_IGN);

  const auto [server, number] = startServer(o, oldMask);
  const std::string display = ":" + number;
  pid_t command = -1;
  if (o.command.size() > 1) {
    command = fork();
    if (command == 0) {
      sigprocmask(SIG_SETMASK, &oldMask, nullptr);
      signal(SIGPIPE, SIG_DFL);
      setenv("DISPLAY", display.c_str(), 1);
      execvp(o.command[0], o.command.data());
      std::fprintf(stderr, "xvfb-start: cannot run %s: %s\n", o.command[0], std::strerror(errno));
      _exit(127);
    }
    if (command < 0) {
      endServer(server);
      giveUp("cannot run the command: " + std::string(std::strerror(errno)));
    }
  } else {
    const std::string line = display + "\n";
    if (write(1, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      endServer(server);
      return 1;  // nobody reads: the owner is gone
    }
    close(1);
  }

  for (;;) {
    siginfo_t info{};
    if (sigwaitinfo(&wanted, &info) < 0) continue;
    if (info.si_signo != SIGCHLD) {
      if (command < 0) {
        endServer(server);
        return 0;
      }
      kill(command, info.si_signo);  // the command decides; the server stays
                                     // until it has ended
      continue;
    }
    int status = 0;
    if (waitpid(server, &status, WNOHANG) == server) {
      std::fprintf(stderr, "xvfb-start: the X server on %s ended (status %d)\n", display.c_str(), statusCode(status));
      if (command > 0) {
        kill(command, SIGTERM);
        waitpid(command, nullptr, 0);
      }
      return 1;
    }
    if (command > 0 && waitpid(command, &status, WNOHANG) == command) {
      endServer(server);
      return statusCode(status);
    }
  }
}
