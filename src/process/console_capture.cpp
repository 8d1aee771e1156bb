#include "process/console_capture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/command_line.h"
#include "process/child_reaper.h"

extern char** environ;

namespace kx {
namespace {

constexpr std::size_t kChunkSize = 4096;
// How long a silent child's pipe is waited on before the event pump runs once:
// as often as a 50 Hz display refreshes, so the window keeps up, while each
// wake-up costs the waiting program processor time (at 10 ms the wake-ups alone
// came to about 1 % of a conversion's tool time).
constexpr int kIdleWaitMs = 20;
// After the end of the output, how long an exiting child is given to become
// reapable, so a normal run reports its real exit code rather than 259.
constexpr int kExitGraceMs = 250;

void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// A pipe end moved above the standard descriptors (only needed when the parent
// runs with one of them closed), so that setting up the child's 0, 1 and 2
// cannot overwrite it.
bool liftAboveStandardFds(int& fd) {
  if (fd > 2) return true;
  const int lifted = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  close(fd);
  fd = lifted;
  return lifted >= 0;
}

// Starts argv[0] directly (posix_spawnp: a name without a slash is looked up on
// PATH, as the system's own start-up would). Standard input is /dev/null,
// standard output and standard error both the pipe's write end, and no other
// descriptor of ours reaches the child. glibc reports a failed exec through the
// result, so a missing program is a failed start here, not a child exiting 127.
pid_t spawnChild(const std::vector<std::string>& argv, int writeFd) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  int rc = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, writeFd, 1);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, writeFd, 2);
  // Also closes what a library opened without close-on-exec.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  // The child starts with no blocked signals and with SIGPIPE at its default,
  // whatever the user interface did to its own.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&attr, &none);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&attr, &defaults);
  if (rc == 0) rc = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  if (rc == 0) rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

std::int32_t exitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return kEndedBySignal + WTERMSIG(status);
  return kStillActive;
}

// waitpid(WNOHANG): true and the exit code once the child has been reaped.
bool tryReap(pid_t pid, std::int32_t& exitCode) {
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r != pid) return false;
  exitCode = exitCodeOf(status);
  return true;
}

// Gives a child whose output has ended up to kExitGraceMs to exit. Waits on a
// pidfd where the kernel has them, else in short sleeps.
void awaitExit(pid_t pid) {
  // By number: glibc 2.36 declares pidfd_open without C linkage for C++.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    int left = kExitGraceMs;
    while (left > 0 && poll(&p, 1, left) < 0 && errno == EINTR) {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      const long spent = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
      left = kExitGraceMs - static_cast<int>(spent);
    }
    close(pidfd);
    return;
  }
  for (int waited = 0; waited < kExitGraceMs; ++waited) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return;
    if (info.si_pid == pid) return;
    const timespec ms{0, 1000000};
    nanosleep(&ms, nullptr);
  }
}

}  // namespace

ConsoleCapture::~ConsoleCapture() {
  // A run of this object may still be on the stack: it keeps the shared block
  // alive, stops at its next check, and has no owner left to tell anything.
  state_->stopFlag = true;
  state_->readHandler = nullptr;
  state_->eventPump = nullptr;
}

std::int32_t ConsoleCapture::RunProcess(const std::string& cmdLine) {
  // Everything below is this call's own, except the shared block, which a
  // nested run and the owner also touch.
  const std::shared_ptr<State> state = state_;
  detail::reapFinishedChildren();

  std::int32_t exitCode = 0;
  int readFd = -1;
  int writeFd = -1;
  pid_t pid = -1;
  bool reaped = false;

  const auto run = [&]() {
    state->commandLine = cmdLine;
    const std::vector<std::string> argv = splitCommandLine(cmdLine);
    if (argv.empty()) return;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    readFd = fds[0];
    writeFd = fds[1];
    if (!liftAboveStandardFds(readFd) || !liftAboveStandardFds(writeFd)) return;
    pid = spawnChild(argv, writeFd);
    if (pid <= 0) return;
    state->processId = static_cast<std::int32_t>(pid);
    // From here the pipe reports its end once the child and everything that
    // inherited the write end from it have closed it.
    closeFd(writeFd);

    char buffer[kChunkSize];
    bool outputEnded = false;
    state->stopFlag = false;
    while (!state->stopFlag) {
      int waiting = 0;
      if (ioctl(readFd, FIONREAD, &waiting) != 0) {
        state->stopFlag = true;
        continue;
      }
      if (waiting <= 0) {
        // Rather than polling in a busy loop: sleep until data, the pipe's end,
        // or kIdleWaitMs, whichever comes first; then pump once.
        pollfd p{readFd, POLLIN, 0};
        if (poll(&p, 1, kIdleWaitMs) > 0 && !(p.revents & POLLIN)) {
          outputEnded = true;  // no writer left and nothing unread: pipe broken
          state->stopFlag = true;
          continue;
        }
        if (const EventPump pump = state->eventPump) pump();
        continue;
      }
      ssize_t got;
      do {
        got = read(readFd, buffer, sizeof buffer);
      } while (got < 0 && errno == EINTR);
      if (got <= 0) {
        outputEnded = true;
        state->stopFlag = true;
        continue;
      }
      // A copy, so that a handler may replace the handler (or drop the runner)
      // while it runs.
      if (const ReadHandler handler = state->readHandler) {
        handler(std::string_view(buffer, static_cast<std::size_t>(got)));
      }
    }

    // The child is neither waited for nor stopped after a cancel; after the end
    // of its output it gets a short moment to finish exiting.
    reaped = tryReap(pid, exitCode);
    if (!reaped && outputEnded) {
      awaitExit(pid);
      reaped = tryReap(pid, exitCode);
    }
    if (!reaped) exitCode = kStillActive;
  };

  try {
    run();
  } catch (...) {
    // A ReadProcess handler (or the event pump) failed: no exit code.
    exitCode = 0;
  }

  closeFd(readFd);
  closeFd(writeFd);
  if (pid > 0 && !reaped) {
    std::int32_t ignored = 0;
    if (!tryReap(pid, ignored)) detail::reapLater(pid);
  }
  state->processId = 0;
  state->commandLine.clear();
  state->stopFlag = true;
  return exitCode;
}

}  // namespace kx
