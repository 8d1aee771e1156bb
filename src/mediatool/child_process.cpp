/*
 * Starts a helper program in a forked child with its output on pipes, and relays stop signals from
 * the tool to that child. installStopForwarding sets one handler for SIGTERM, SIGINT and SIGHUP
 * that records the stop and sends SIGTERM to the pid last named through setForwardTarget.
 * startChild names each child it starts, and waitChild clears the name once the child is reaped.
 * The handler and setForwardTarget share the stop flag, so a stop that comes before the child
 * exists is still sent when the child is named.
 */
#include "mediatool/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kx::media {
namespace {

volatile sig_atomic_t g_forwardPid = 0;
volatile sig_atomic_t g_stopRequested = 0;

// Runs in signal context, so it only sets a flag and calls kill. The pid is read once, so the test
// and the send see the same value.
void onStop(int) {
  g_stopRequested = 1;
  const pid_t pid = g_forwardPid;
  if (pid > 0) kill(pid, SIGTERM);
}

// Puts `fd` on `target` in the child without the close-on-exec flag.
void placeFd(int fd, int target) {
  // dup2 leaves its copy without close-on-exec. When fd already sits on target there is nothing to
  // copy, so the flag set by pipe2 is cleared instead; otherwise exec would close it.
  if (fd == target) fcntl(fd, F_SETFD, 0);
  else dup2(fd, target);
}

}  // namespace

void installStopForwarding() {
  struct sigaction action {};
  action.sa_handler = onStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

void setForwardTarget(pid_t pid) {
  g_forwardPid = pid;
  if (pid > 0 && g_stopRequested) kill(pid, SIGTERM);
}

Child startChild(const ChildSpec& setup) {
  Child child;
  int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1}, progressPipe[2] = {-1, -1};
  auto closeAll = [&] {
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1], progressPipe[0], progressPipe[1]})
      if (fd >= 0) close(fd);
  };
  // Every pipe is close-on-exec, so only the ends placed on 0, 1, 2 and progressFd reach the
  // program. The error pipe is always made.
  if ((setup.captureStdout && pipe2(outPipe, O_CLOEXEC) != 0) || pipe2(errPipe, O_CLOEXEC) != 0 ||
      (setup.progressFd >= 0 && pipe2(progressPipe, O_CLOEXEC) != 0)) {
    closeAll();
    return child;
  }
  const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);

  // Everything the child needs is made before fork: after it, only plain system calls.
  std::vector<char*> args;
  for (const auto& a : setup.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const std::string fallback = "/usr/bin/" + setup.argv.at(0);
  const pid_t parent = getpid();

  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    signal(SIGPIPE, SIG_IGN);  // a vanished reader must not stop FFmpeg before it finishes its file
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // A parent that died between fork and prctl would never send the death signal. Comparing
    // getppid with the pid saved before fork catches that case.
    if (prctl(PR_SET_PDEATHSIG, setup.deathSignal) != 0 || getppid() != parent) _exit(127);
    if (devNull >= 0) placeFd(devNull, 0);
    placeFd(setup.captureStdout ? outPipe[1] : errPipe[1], 1);
    placeFd(errPipe[1], 2);
    if (setup.progressFd >= 0) placeFd(progressPipe[1], setup.progressFd);
    execvp(args[0], args.data());
    // Only a bare name gets the /usr/bin retry, e.g. "ffmpeg" as "/usr/bin/ffmpeg".
    if (setup.argv[0].find('/') == std::string::npos) execv(fallback.c_str(), args.data());
    _exit(127);
  }
  if (devNull >= 0) close(devNull);
  // The parent drops its write ends so that its reads see end-of-file once the child exits.
  for (int fd : {outPipe[1], errPipe[1], progressPipe[1]})
    if (fd >= 0) close(fd);
  if (pid < 0) {
    for (int fd : {outPipe[0], errPipe[0], progressPipe[0]})
      if (fd >= 0) close(fd);
    return child;
  }
  child.pid = pid;
  child.out = outPipe[0];
  child.err = errPipe[0];
  child.progress = progressPipe[0];
  setForwardTarget(pid);
  return child;
}

int waitChild(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 127;
  }
  setForwardTarget(0);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

}  // namespace kx::media
