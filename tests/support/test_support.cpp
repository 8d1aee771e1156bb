// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

// Each spawned program gets this process's environment, including variables a test set with
// setenv.
extern char** environ;

namespace kxtest {
namespace fs = std::filesystem;

fs::path appDir() {
  const char* dir = std::getenv("KX_APP_DIR");
  if (!dir) throw std::runtime_error("KX_APP_DIR is not set");
  return dir;
}

fs::path freshDir(const std::string& name) {
  const char* root = std::getenv("KX_TEST_TMP");
  // Without KX_TEST_TMP the folders go under the system temporary directory, in kestrelix-tests.
  fs::path base = root ? fs::path(root) : fs::temp_directory_path() / "kestrelix-tests";
  fs::path dir = base / name;
  std::error_code ec;
  // The folder gets its owner's permissions back first, so remove_all can delete what is inside
  // even if a test left it read-only; errors from both calls are ignored, so a folder that is not
  // there yet is fine, while create_directories throws if it fails.
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  return dir;
}

pid_t startCaptured(const std::vector<std::string>& argv, int& outFd) {
  outFd = -1;
  int fds[2];
  // O_CLOEXEC on both ends: the child keeps the write end only through the two dup2 actions, and
  // the read end is never inherited.
  if (argv.empty() || pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  // Standard output and standard error share the one pipe, so their text arrives interleaved in
  // the order it was written.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end is closed whether or not the spawn worked; while it stays open, reading
  // fds[0] would never reach end of file.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return -1;
  }
  outFd = fds[0];
  return pid;
}

pid_t startLogged(const std::vector<std::string>& argv, const std::string& log) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The dup2 follows the open of fd 1, so standard error goes to the same log file.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The child is not waited for here; the caller must reap it.
  return rc == 0 ? pid : -1;
}

bool onPath(const std::string& program) {
  // The name goes in as $0, not inside the script text, so the shell never parses spaces or quotes
  // in it.
  return runCommand({"sh", "-c", "command -v \"$0\" >/dev/null", program}).exitCode == 0;
}

CommandResult runCommand(const std::vector<std::string>& argv) {
  CommandResult result;
  int outFd = -1;
  const pid_t pid = startCaptured(argv, outFd);
  if (pid < 0) return result;
  char buf[4096];
  ssize_t n;
  while ((n = read(outFd, buf, sizeof buf)) > 0) result.output.append(buf, static_cast<size_t>(n));
  close(outFd);
  int status = 0;
  waitpid(pid, &status, 0);
  // A death by signal maps to 128 plus its number, as a shell reports it: SIGKILL (9) gives 137.
  // When the start fails, exitCode stays -1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

fs::path makeVideo(const fs::path& path, const std::vector<std::string>& ffmpegArgs) {
  // A non-empty file at the path is reused as it stands, whatever the arguments; an empty one is
  // made again.
  if (fs::exists(path) && fs::file_size(path) > 0) return path;
  fs::create_directories(path.parent_path());
  std::vector<std::string> argv{"ffmpeg", "-nostdin", "-y", "-loglevel", "error"};
  argv.insert(argv.end(), ffmpegArgs.begin(), ffmpegArgs.end());
  argv.push_back(path.string());
  const auto r = runCommand(argv);
  // With -loglevel error the captured output holds only ffmpeg's errors, quoted in the exception.
  if (r.exitCode != 0) throw std::runtime_error("ffmpeg could not make " + path.string() + ": " + r.output);
  return path;
}

fs::path makeSimpleMp4(const fs::path& path, int width, int height, int seconds) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::string secs = std::to_string(seconds);
  return makeVideo(path, {"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=25:duration=" + secs,
                          "-f", "lavfi", "-i", "sine=frequency=440:duration=" + secs,
                          "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                          "-c:a", "aac", "-shortest"});
}

fs::path makeRealSizeMp4(const fs::path& path, int seconds, bool faststart) {
  const std::string secs = std::to_string(seconds);
  std::vector<std::string> args{"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=" + secs,
                                "-f", "lavfi", "-i", "sine=frequency=440:duration=" + secs,
                                "-c:v", "libx264", "-preset", "veryfast", "-bf", "3", "-g", "60",
                                "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"};
  // The flags are appended last; makeVideo then adds the output path after them.
  if (faststart) args.insert(args.end(), {"-movflags", "+faststart"});
  return makeVideo(path, args);
}

BusyLoops::BusyLoops() {
  for (int i = 0; i < 2; ++i) {
    const pid_t pid = startLogged({"/bin/sh", "-c", "while :; do :; done"});
    if (pid > 0) loops_.push_back(pid);
  }
  // Fewer than two loops started throws, so a living BusyLoops always has both.
  if (loops_.size() != 2) throw std::runtime_error("could not start the busy loops");
}

BusyLoops::~BusyLoops() {
  for (const pid_t pid : loops_) {
    kill(pid, SIGKILL);
    // Each killed loop is reaped, so none is left behind as a zombie.
    waitpid(pid, nullptr, 0);
  }
}

std::pair<int, int> probeVideoSize(const fs::path& path) {
  const auto r = runCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                             "stream=width,height", "-of", "csv=p=0:s=x", path.string()});
  int w = 0, h = 0;
  // csv=p=0:s=x prints the size as "1920x1080"; a failed run or any other text gives {0, 0}.
  if (r.exitCode == 0 && std::sscanf(r.output.c_str(), "%dx%d", &w, &h) == 2) return {w, h};
  return {0, 0};
}

double probeDuration(const fs::path& path) {
  const auto r = runCommand({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                             "csv=p=0", path.string()});
  if (r.exitCode != 0 || r.output.empty()) return -1;
  // Output that is not a number, such as "N/A", parses as 0.
  return std::strtod(r.output.c_str(), nullptr);
}

bool decodesCleanly(const fs::path& path) {
  const auto r = runCommand({"ffmpeg", "-nostdin", "-v", "error", "-i", path.string(), "-f", "null", "-"});
  // With -v error any error ffmpeg prints counts as unclean, even when it exits 0.
  return r.exitCode == 0 && r.output.empty();
}

std::string uncleanEnd(pid_t pid, int waitStatus) {
  std::string report;
  if (const char* folder = std::getenv("KX_SANITIZER_REPORTS")) {
    // Each program's report is the file report.<pid> in that folder; without the variable the
    // report stays empty.
    std::ifstream in(std::string(folder) + "/report." + std::to_string(pid));
    report.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Tracer-only: the LeakSanitizer fatal-error text with no AddressSanitizer error, no leak
  // verdict and no "runtime error:" line.
  const bool tracerOnly = report.find("LeakSanitizer has encountered a fatal error") != std::string::npos &&
                          report.find("ERROR: AddressSanitizer") == std::string::npos &&
                          report.find("LeakSanitizer: detected") == std::string::npos &&
                          report.find("runtime error:") == std::string::npos;
  if (WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0 && report.empty()) return "";
  const char* sanitizerExit = std::getenv("KX_SANITIZER_EXIT");
  // A tracer-only report passes with exit 0, or with the exit code that KX_SANITIZER_EXIT names.
  if (tracerOnly && WIFEXITED(waitStatus) &&
      (WEXITSTATUS(waitStatus) == 0 || (sanitizerExit && WEXITSTATUS(waitStatus) == std::atoi(sanitizerExit))))
    return "";
  // Exit 1 gives "exit code 1", and a death by SIGSEGV gives "ended by signal 11".
  std::string why = WIFEXITED(waitStatus)   ? "exit code " + std::to_string(WEXITSTATUS(waitStatus))
                    : WIFSIGNALED(waitStatus) ? "ended by signal " + std::to_string(WTERMSIG(waitStatus))
                                              : "wait status " + std::to_string(waitStatus);
  if (!report.empty()) why += "; its sanitizer report:\n" + report;
  return why;
}

fs::path expectedOutput(const fs::path& app, const std::string& title, bool avi) {
  // For app "/a", title "clip.mp4" and avi true: /a/converted_files/resized-clip.mp4.avi.
  return app / "converted_files" / ("resized-" + title + (avi ? ".avi" : ""));
}

std::uintmax_t sizeOf(const std::filesystem::path& file) {
  std::error_code ec;
  const auto n = std::filesystem::file_size(file, ec);
  // The error_code overload makes a missing file give 0 instead of throwing.
  return ec ? 0 : n;
}

Rerun rerunThisTestInChild(const std::function<bool()>& setUp) {
  Rerun verdict;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  // Outside a test body there is no current test to run again.
  if (!test) {
    verdict.failure = "no test is running";
    return verdict;
  }
  // The filter names just this test, so the child runs it alone.
  const std::string filter =
      std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  // The child's own codes that say it never got to run the test; the test
  // program itself uses neither (0, 1 or the skip code 77).
  constexpr int kSetUpFailed = 125, kExecFailed = 126;
  const pid_t pid = fork();
  if (pid < 0) {
    verdict.failure = std::string("fork failed: ") + std::strerror(errno);
    return verdict;
  }
  if (pid == 0) {
    // setUp runs after fork, so its changes to user, mounts or environment reach only the child.
    if (!setUp()) _exit(kSetUpFailed);
    // /proc/self/exe runs this same test program again.
    execl("/proc/self/exe", "rerun", filter.c_str(), static_cast<char*>(nullptr));
    _exit(kExecFailed);
  }
  int status = 0;
  pid_t waited;
  do waited = waitpid(pid, &status, 0);
  while (waited < 0 && errno == EINTR);
  if (waited != pid) {
    verdict.failure = std::string("waiting for the child failed: ") + std::strerror(errno);
  } else if (WIFSIGNALED(status)) {
    // sigabbrev_np gives the name without "SIG", e.g. 9 gives "KILL", or null for an unknown
    // number.
    const char* name = sigabbrev_np(WTERMSIG(status));
    verdict.failure = "the child was killed by signal " + std::to_string(WTERMSIG(status)) + " (SIG" +
                      (name ? name : "?") + ")";
  } else if (!WIFEXITED(status)) {
    verdict.failure = "the child ended with wait status " + std::to_string(status);
  } else if (WEXITSTATUS(status) == kSetUpFailed) {
    verdict.setUpMissing = "its world could not be made here";
  } else if (WEXITSTATUS(status) == kExecFailed) {
    verdict.setUpMissing = "it could not run the test program";
  } else if (WEXITSTATUS(status) != 0) {
    verdict.failure = "the child exited with code " + std::to_string(WEXITSTATUS(status));
  }
  return verdict;
}

}  // namespace kxtest
