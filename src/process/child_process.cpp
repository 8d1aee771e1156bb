// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "process/child_reaper.h"

extern char** environ;

namespace kx {
namespace {

using Clock = std::chrono::steady_clock;

// What the child's descriptors are made of, all opened in the parent and all
// close-on-exec there. The write ends sit above every descriptor the child is
// given, so that placing one of them cannot overwrite another.
struct Plumbing {
  int highestTarget = 2;
  std::vector<UniqueFd> readEnds;
  std::vector<UniqueFd> writeEnds;
  std::vector<UniqueFd> passed;  // copies of the passed descriptors, in plan order
};

bool piped(const ChildPlan& plan, int fd) {
  for (const auto& targets : plan.pipes)
    if (std::find(targets.begin(), targets.end(), fd) != targets.end()) return true;
  return false;
}

bool planned(const ChildPlan& plan, int fd) {
  return piped(plan, fd) || std::any_of(plan.passed.begin(), plan.passed.end(),
                                        [fd](const ChildPlan::Passed& p) { return p.target == fd; });
}

int highestTarget(const ChildPlan& plan) {
  int highest = 2;
  for (const auto& targets : plan.pipes)
    for (const int fd : targets) highest = std::max(highest, fd);
  for (const ChildPlan::Passed& p : plan.passed) highest = std::max(highest, p.target);
  return highest;
}

// A passed descriptor lands above 2, where no pipe and no other one lands.
bool validPassing(const ChildPlan& plan) {
  for (std::size_t i = 0; i < plan.passed.size(); ++i) {
    const ChildPlan::Passed& p = plan.passed[i];
    if (p.fd < 0 || p.target <= 2 || piped(plan, p.target)) return false;
    for (std::size_t j = 0; j < i; ++j)
      if (plan.passed[j].target == p.target) return false;
  }
  return true;
}

// Moves `fd` above `floor`, close-on-exec. -1 (errno set) on failure.
int lifted(UniqueFd& fd, int floor) {
  if (fd.get() > floor) return fd.get();
  const int above = fcntl(fd.get(), F_DUPFD_CLOEXEC, floor + 1);
  if (above < 0) return -1;
  fd.reset(above);
  return above;
}

bool makePipes(const ChildPlan& plan, Plumbing& p) {
  p.highestTarget = highestTarget(plan);
  for (const auto& targets : plan.pipes) {
    for (const int fd : targets) {
      if (fd < 0) {
        errno = EBADF;
        return false;
      }
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);
    if (lifted(writeEnd, p.highestTarget) < 0) return false;
    if (plan.nonBlockingReads) {
      const int flags = fcntl(readEnd.get(), F_GETFL);
      if (flags < 0 || fcntl(readEnd.get(), F_SETFL, flags | O_NONBLOCK) != 0) return false;
    }
    p.readEnds.push_back(std::move(readEnd));
    p.writeEnds.push_back(std::move(writeEnd));
  }
  // Copies above every target, so that placing one never lands on a source
  // still to be placed, and dup2 always clears close-on-exec.
  for (const ChildPlan::Passed& passed : plan.passed) {
    UniqueFd copy(fcntl(passed.fd, F_DUPFD_CLOEXEC, p.highestTarget + 1));
    if (!copy) return false;
    p.passed.push_back(std::move(copy));
  }
  return true;
}

std::vector<char*> argumentPointers(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  return args;
}

std::string fallbackPath(const ChildPlan& plan) {
  const std::string& program = plan.argv.front();
  if (plan.lookup != ChildPlan::Lookup::SearchPath || plan.fallbackFolder.empty() ||
      program.find('/') != std::string::npos)
    return "";
  return plan.fallbackFolder + "/" + program;
}

// The usual way: posix_spawn, which glibc runs as a vfork-like clone and which
// reports a failed exec through its result. Used whenever the plan asks for
// nothing it cannot express (a death signal, ignored signals).
int spawnChild(const ChildPlan& plan, const Plumbing& p, pid_t& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (int rc = posix_spawn_file_actions_init(&actions); rc != 0) return rc;
  if (int rc = posix_spawnattr_init(&attr); rc != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return rc;
  }
  int rc = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  for (std::size_t i = 0; i < plan.pipes.size(); ++i)
    for (const int target : plan.pipes[i])
      if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, p.writeEnds[i].get(), target);
  for (std::size_t i = 0; i < plan.passed.size(); ++i)
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, p.passed[i].get(), plan.passed[i].target);
  for (const int fd : {1, 2})
    if (rc == 0 && !planned(plan, fd)) rc = posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_WRONLY, 0);
  for (int fd = 3; fd <= p.highestTarget; ++fd)
    if (rc == 0 && !planned(plan, fd)) rc = posix_spawn_file_actions_addclose(&actions, fd);
  // Also closes what a library opened without close-on-exec.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions, p.highestTarget + 1);

  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&attr, &none);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&attr, &all);
  // A group of its own: a terminal's Ctrl+C or hang-up, or a signal sent to
  // our group, reaches us and not the child behind our back.
  if (rc == 0) rc = posix_spawnattr_setpgroup(&attr, 0);
  if (rc == 0)
    rc = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  if (rc == 0) {
    const std::vector<char*> args = argumentPointers(plan.argv);
    if (plan.lookup == ChildPlan::Lookup::SearchPath) {
      rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
      const std::string fallback = fallbackPath(plan);
      if (rc == ENOENT && !fallback.empty())
        rc = posix_spawn(&pid, fallback.c_str(), &actions, &attr, args.data(), environ);
    } else {
      rc = posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
    }
  }
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc;
}

// Tells the parent why the child could not start, and ends the child.
[[noreturn]] void failInChild(int report, int error) {
  while (write(report, &error, sizeof error) < 0 && errno == EINTR) {
  }
  _exit(kNotStarted);
}

// The child side of forkChild: only async-signal-safe calls. Reports errno on
// `report` and ends when anything fails; never returns.
[[noreturn]] void becomeChild(const ChildPlan& plan, const Plumbing& p, int devNull, int report, pid_t parent,
                              char* const* args, const char* fallback, int openMax) {
  const auto fail = [report](int error) { failInChild(report, error); };
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    struct sigaction action {};
    const bool ignored = std::find(plan.ignoredSignals.begin(), plan.ignoredSignals.end(), sig) !=
                         plan.ignoredSignals.end();
    action.sa_handler = ignored ? SIG_IGN : SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);  // fails only for signals the C library keeps to itself
  }
  if (setpgid(0, 0) != 0) fail(errno);
  if (plan.deathSignal != 0) {
    if (prctl(PR_SET_PDEATHSIG, plan.deathSignal) != 0) fail(errno);
    // The parent may have died before the signal was armed.
    if (getppid() != parent) fail(ESRCH);
  }
  if (dup2(devNull, 0) < 0) fail(errno);
  for (std::size_t i = 0; i < plan.pipes.size(); ++i)
    for (const int target : plan.pipes[i])
      if (dup2(p.writeEnds[i].get(), target) < 0) fail(errno);
  for (std::size_t i = 0; i < plan.passed.size(); ++i)
    if (dup2(p.passed[i].get(), plan.passed[i].target) < 0) fail(errno);
  for (const int fd : {1, 2})
    if (!planned(plan, fd) && dup2(devNull, fd) < 0) fail(errno);
  for (int fd = 3; fd <= p.highestTarget; ++fd)
    if (!planned(plan, fd)) close(fd);
  // Everything above the child's own descriptors goes, but the report pipe,
  // which closes itself on exec.
  const unsigned first = static_cast<unsigned>(p.highestTarget) + 1;
  const unsigned keep = static_cast<unsigned>(report);
  if ((keep > first && syscall(SYS_close_range, first, keep - 1, 0) != 0) ||
      syscall(SYS_close_range, keep + 1, UINT_MAX, 0) != 0) {
    for (int fd = static_cast<int>(first); fd < openMax; ++fd)
      if (fd != report) close(fd);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  if (plan.lookup == ChildPlan::Lookup::SearchPath) {
    execvp(args[0], args);
    if (errno == ENOENT && fallback[0] != '\0') execv(fallback, args);
  } else {
    execv(args[0], args);
  }
  failInChild(report, errno);
}

// fork and exec, for what posix_spawn cannot do. Everything the child needs is
// made before the fork; a failure in the child comes back as errno on a pipe
// that closes by itself when the exec succeeds.
int forkChild(const ChildPlan& plan, const Plumbing& p, pid_t& pid) {
  UniqueFd devNull(open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!devNull || lifted(devNull, p.highestTarget) < 0) return errno;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return errno;
  UniqueFd reportRead(ends[0]);
  UniqueFd reportWrite(ends[1]);
  if (lifted(reportWrite, p.highestTarget) < 0) return errno;

  const std::vector<char*> args = argumentPointers(plan.argv);
  const std::string fallback = fallbackPath(plan);
  const pid_t parent = getpid();
  const long openMaxValue = sysconf(_SC_OPEN_MAX);
  const int openMax = openMaxValue > 0 && openMaxValue < INT_MAX ? static_cast<int>(openMaxValue) : 1024;

  // No handler of ours may run in the child before its dispositions are reset.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  const pid_t forked = fork();
  if (forked == 0)
    becomeChild(plan, p, devNull.get(), reportWrite.get(), parent, args.data(), fallback.c_str(), openMax);
  const int forkError = errno;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (forked < 0) return forkError;
  reportWrite.reset();

  int error = 0;
  ssize_t got;
  do {
    got = read(reportRead.get(), &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  if (got == 0) {
    pid = forked;
    return 0;
  }
  int status = 0;
  while (waitpid(forked, &status, 0) < 0 && errno == EINTR) {
  }
  return got == sizeof error && error != 0 ? error : EIO;
}

bool hasExited(pid_t pid) {
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno != EINTR;
  return info.si_pid == pid;
}

}  // namespace

std::optional<int> exitCodeOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return kEndedBySignal + WTERMSIG(waitStatus);
  return std::nullopt;
}

bool waitForExit(pid_t pid, std::chrono::milliseconds limit) {
  if (pid <= 0) return true;
  const auto deadline = Clock::now() + limit;
  const auto left = [&] {
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(
        0, std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count()));
  };
  const UniqueFd pidfd = openProcessFd(pid);
  if (pidfd) {
    pollfd p{pidfd.get(), POLLIN, 0};
    for (;;) {
      const int r = poll(&p, 1, left());
      if (r > 0) return true;
      if (r == 0 || errno != EINTR) return hasExited(pid);
    }
  }
  if (errno == ESRCH) return true;  // no such process: nothing to wait for
  while (!hasExited(pid)) {
    if (left() == 0) return false;
    const timespec step{0, 1000000};
    nanosleep(&step, nullptr);
  }
  return true;
}

UniqueFd openProcessFd(pid_t pid) {
  if (pid <= 0) {
    errno = ESRCH;
    return UniqueFd();
  }
  // By number: glibc 2.36 declares pidfd_open without C linkage for C++. A
  // pidfd is close-on-exec from the start.
  return UniqueFd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
}

bool signalProcessFd(int pidfd, int sig) {
  return pidfd >= 0 && syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0) == 0;
}

Child::Child(Child&& other) noexcept
    : pid_(other.pid_), processFd_(std::move(other.processFd_)), pipes_(std::move(other.pipes_)) {
  other.pid_ = 0;
}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    pipes_.clear();
    letGo();
    pid_ = other.pid_;
    processFd_ = std::move(other.processFd_);
    pipes_ = std::move(other.pipes_);
    other.pid_ = 0;
  }
  return *this;
}

bool Child::signal(int sig) const {
  if (pid_ <= 0) return false;
  if (processFd_) return signalProcessFd(processFd_.get(), sig);
  // No pidfd: the number is still ours, since only we reap it.
  return kill(pid_, sig) == 0;
}

Child::~Child() {
  pipes_.clear();  // first, so a child blocked writing to us sees its reader gone
  letGo();
}

void Child::letGo() noexcept {
  if (pid_ <= 0) return;
  if (!tryWait()) detail::reapLater(pid_, std::move(processFd_));
  processFd_.reset();
  pid_ = 0;
}

std::optional<int> Child::tryWait() {
  if (pid_ <= 0) return std::nullopt;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r != pid_) return std::nullopt;
  pid_ = 0;
  processFd_.reset();
  return exitCodeOf(status);
}

std::optional<int> Child::wait() {
  if (pid_ <= 0) return std::nullopt;
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  pid_ = 0;
  processFd_.reset();
  return exitCodeOf(status);
}

bool Child::waitForExit(std::chrono::milliseconds limit) const { return kx::waitForExit(pid_, limit); }

std::optional<Child> startChild(const ChildPlan& plan, StartError* failure) {
  const auto failed = [failure](int error) -> std::optional<Child> {
    if (failure) failure->error = error;
    return std::nullopt;
  };
  if (plan.argv.empty() || plan.argv.front().empty() || !validPassing(plan)) return failed(EINVAL);
  detail::reapFinishedChildren();

  Plumbing p;
  if (!makePipes(plan, p)) return failed(errno);
  pid_t pid = -1;
  const bool needsFork = plan.deathSignal != 0 || !plan.ignoredSignals.empty();
  const int rc = needsFork ? forkChild(plan, p, pid) : spawnChild(plan, p, pid);
  if (rc != 0) return failed(rc);
  // The write ends close here: each pipe reports its end once the child (and
  // whatever inherited the end from it) has closed it.
  p.writeEnds.clear();
  p.passed.clear();
  return Child(pid, std::move(p.readEnds));
}

}  // namespace kx
