// SPDX-License-Identifier: GPL-3.0-or-later
// KillProcess against real processes: copies of /bin/sleep started under
// names that do or do not end with the wanted name, as children of the test,
// further down its process tree, or outside it. Every name carries a tail
// unique to this test run; the tails keep the shape that matters (v-ffmpeg.exe
// inside vv-ffmpeg.exe, the shorter ffmpeg.exe).

#include "process/kill_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"
#include "tool_processes.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Makes every name of this run unique: ".t" and the test program's pid.
const std::string& runTail() {
  static const std::string tail = ".t" + std::to_string(getpid());
  return tail;
}

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

// A sleeping process whose executable file is called `name` (+ the run tail).
class Sleeper {
 public:
  Sleeper(const fs::path& folder, const std::string& name) : path_(folder / (name + runTail())) {
    fs::copy_file("/bin/sleep", path_, fs::copy_options::overwrite_existing);
    std::string program = path_.string();
    std::string seconds = "30";
    char* argv[] = {program.data(), seconds.data(), nullptr};
    if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = -1;
  }
  ~Sleeper() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Sleeper(const Sleeper&) = delete;
  Sleeper& operator=(const Sleeper&) = delete;

  pid_t pid() const { return pid_; }
  const fs::path& path() const { return path_; }

  /// True when the process has ended through SIGKILL within `limit`.
  bool diedBySigkill(milliseconds limit = milliseconds(5000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
      }
      std::this_thread::sleep_for(milliseconds(5));
    }
    return false;
  }

  /// True when nothing had ended the process before this call. A SIGTERM
  /// sent now is the later event that must end it: a SIGKILL sent earlier,
  /// however slow to arrive, decides its end instead, and the wait status
  /// tells which came first (a dying process takes no other signal).
  bool survives() {
    if (reaped_) return false;
    kill(pid_, SIGTERM);
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return false;
    reaped_ = true;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
  }

 private:
  fs::path path_;
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// Waits until the process runs the copied program (exec has happened), so that
// /proc shows the name under test rather than the test program's own.
void awaitExec(const Sleeper& s) {
  for (int i = 0; i < 500; ++i) {
    std::error_code ec;
    if (fs::read_symlink("/proc/" + std::to_string(s.pid()) + "/exe", ec) == s.path()) return;
    std::this_thread::sleep_for(milliseconds(2));
  }
  FAIL() << "process " << s.pid() << " never ran " << s.path();
}

class KillProcessTest : public ::testing::Test {
 protected:
  fs::path folder_ = kxtest::freshDir("kill");
};

TEST_F(KillProcessTest, CapitalisedNameKillsItsOwnNameAndLongerOnesEndingWithIt) {
  Sleeper probe(folder_, "v-ffmpeg.exe");
  Sleeper grab(folder_, "vv-ffmpeg.exe");
  Sleeper mixed(folder_, "x-Vv-FFmpeg.exe");
  Sleeper shorter(folder_, "ffmpeg.exe");
  Sleeper other(folder_, "v-ffmpeg.exe.bak");
  for (auto* s : {&probe, &grab, &mixed, &shorter, &other}) awaitExec(*s);

  kx::KillProcess(upper("v-ffmpeg.exe" + runTail()));

  EXPECT_TRUE(probe.diedBySigkill());
  EXPECT_TRUE(grab.diedBySigkill());
  EXPECT_TRUE(mixed.diedBySigkill());
  EXPECT_TRUE(shorter.survives()) << "ffmpeg.exe is shorter than the wanted name";
  EXPECT_TRUE(other.survives()) << "only the end of the name counts";
}

TEST_F(KillProcessTest, LongerWantedNameSparesTheShorterTool) {
  Sleeper probe(folder_, "v-ffmpeg.exe");
  Sleeper grab(folder_, "vv-ffmpeg.exe");
  awaitExec(probe);
  awaitExec(grab);

  kx::KillProcess("vv-ffmpeg.exe" + runTail());

  EXPECT_TRUE(grab.diedBySigkill());
  EXPECT_TRUE(probe.survives());
}

// Processes elsewhere on the machine start and end all the time, and one may
// be reaped just while the search reads its entry in /proc. That must not end
// the search: busy shells running /bin/true over and over, and a tool to find,
// many times. Before, a few searches in five hundred found nothing here.
TEST_F(KillProcessTest, ProcessesEndingDuringTheSearchDoNotEndIt) {
  struct Churn {
    Churn() {
      std::string sh = "/bin/sh", flag = "-c", script = "while :; do /bin/true; done";
      char* argv[] = {sh.data(), flag.data(), script.data(), nullptr};
      for (pid_t& pid : pids)
        if (posix_spawn(&pid, sh.c_str(), nullptr, nullptr, argv, environ) != 0) pid = -1;
    }
    ~Churn() {
      for (const pid_t pid : pids) {
        if (pid <= 0) continue;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
    pid_t pids[4] = {-1, -1, -1, -1};
  } churn;
  for (const pid_t pid : churn.pids) ASSERT_GT(pid, 0);

  constexpr int kSearches = 500;
  int missed = 0;
  for (int i = 0; i < kSearches; ++i) {
    Sleeper grab(folder_, "vv-ffmpeg.exe");
    awaitExec(grab);
    kx::KillProcess("vv-ffmpeg.exe" + runTail());
    if (!grab.diedBySigkill()) ++missed;
  }
  EXPECT_EQ(missed, 0) << "searches that found nothing, of " << kSearches;
}

TEST_F(KillProcessTest, EmptyNameKillsNothing) {
  Sleeper probe(folder_, "v-ffmpeg.exe");
  awaitExec(probe);
  kx::KillProcess("");
  EXPECT_TRUE(probe.survives());
}

TEST_F(KillProcessTest, FolderIsNotPartOfTheName) {
  const fs::path sub = folder_ / ("tools-v-ffmpeg.exe" + runTail());
  fs::create_directories(sub);
  Sleeper inFolder(sub, "plain");
  awaitExec(inFolder);
  kx::KillProcess("v-ffmpeg.exe" + runTail() + "/plain" + runTail());
  kx::KillProcess("v-ffmpeg.exe" + runTail());
  EXPECT_TRUE(inFolder.survives());
}

TEST_F(KillProcessTest, ProcessWhoseProgramFileWasDeletedIsStillFoundByName) {
  Sleeper orphan(folder_, "vv-ffmpeg.exe");
  awaitExec(orphan);
  fs::remove(orphan.path());  // /proc/PID/exe now ends in " (deleted)"
  kx::KillProcess("V-FFMPEG.EXE" + upper(runTail()));
  EXPECT_TRUE(orphan.diedBySigkill());
}

TEST_F(KillProcessTest, NameMatchingNothingIsHarmless) {
  Sleeper probe(folder_, "v-ffmpeg.exe");
  awaitExec(probe);
  kx::KillProcess("no-such-program-anywhere" + runTail());
  EXPECT_TRUE(probe.survives());
}

// A copy of /bin/sleep named `name` (+ the run tail) that is not a descendant
// of the test: started through a child that exits at once, so that it is
// handed to the system's reaper, the way another program's tool is placed.
class Stranger {
 public:
  Stranger(const fs::path& folder, const std::string& name) : path_(folder / (name + runTail())) {
    fs::copy_file("/bin/sleep", path_, fs::copy_options::overwrite_existing);
    int report[2];
    if (pipe(report) != 0) return;
    const pid_t middle = fork();
    if (middle == 0) {
      close(report[0]);
      std::string program = path_.string();
      std::string seconds = "30";
      char* argv[] = {program.data(), seconds.data(), nullptr};
      pid_t pid = -1;
      if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) pid = -1;
      (void)!write(report[1], &pid, sizeof pid);
      _exit(0);
    }
    close(report[1]);
    if (middle > 0) {
      if (read(report[0], &pid_, sizeof pid_) != static_cast<ssize_t>(sizeof pid_)) pid_ = -1;
      waitpid(middle, nullptr, 0);
    }
    close(report[0]);
  }
  ~Stranger() {
    if (pid_ > 0) kill(pid_, SIGKILL);
  }
  Stranger(const Stranger&) = delete;
  Stranger& operator=(const Stranger&) = delete;

  pid_t pid() const { return pid_; }
  const fs::path& path() const { return path_; }

  /// True when nothing has sent it SIGKILL: it runs, no SIGKILL waits for it
  /// and it is not exiting. Not our child, so its wait status cannot tell;
  /// a kill(2) that has returned leaves one of those marks at once.
  bool untouched() const { return kxtest::isRunning(pid_) && !kxtest::doomed(pid_); }

 private:
  fs::path path_;
  pid_t pid_ = -1;
};

void awaitExec(const Stranger& s) {
  ASSERT_GT(s.pid(), 0);
  for (int i = 0; i < 500; ++i) {
    std::error_code ec;
    if (fs::read_symlink("/proc/" + std::to_string(s.pid()) + "/exe", ec) == s.path()) return;
    std::this_thread::sleep_for(milliseconds(2));
  }
  FAIL() << "process " << s.pid() << " never ran " << s.path();
}

TEST_F(KillProcessTest, ProcessOutsideThisProgramsTreeSurvivesItsOwnTreeDoesNot) {
  Stranger outside(folder_, "x-vv-ffmpeg.exe");
  Sleeper own(folder_, "vv-ffmpeg.exe");
  awaitExec(outside);
  awaitExec(own);
  ASSERT_NE(getppid(), outside.pid());

  kx::KillProcess("v-ffmpeg.exe" + runTail());

  EXPECT_TRUE(own.diedBySigkill());
  EXPECT_TRUE(outside.untouched()) << "a process this program did not start was ended";
}

// A tool started by a helper of ours (a shell that waits for it) is ours too.
TEST_F(KillProcessTest, GrandchildIsEndedItsParentOfAnotherNameIsNot) {
  const fs::path program = folder_ / ("v-ffmpeg.exe" + runTail());
  fs::copy_file("/bin/sleep", program, fs::copy_options::overwrite_existing);
  std::string sh = "/bin/sh";
  std::string flag = "-c";
  std::string script = "\"$0\" 30 & wait";
  std::string prog = program.string();
  char* argv[] = {sh.data(), flag.data(), script.data(), prog.data(), nullptr};
  pid_t helper = -1;
  ASSERT_EQ(posix_spawn(&helper, sh.c_str(), nullptr, nullptr, argv, environ), 0);
  pid_t grandchild = 0;
  for (int i = 0; i < 500 && grandchild == 0; ++i) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
      std::error_code ec;
      if (fs::read_symlink(entry.path() / "exe", ec) == program) grandchild = std::stoi(entry.path().filename());
    }
    if (grandchild == 0) std::this_thread::sleep_for(milliseconds(2));
  }
  ASSERT_NE(grandchild, 0) << "the helper never started " << program;

  kx::KillProcess("V-FFMPEG.EXE" + upper(runTail()));

  int status = 0;
  ASSERT_EQ(waitpid(helper, &status, 0), helper);  // its wait ends once the tool is gone
  // A bare `wait` returns 0 whatever ended the tool; the helper itself lives on.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the helper ended with wait status " << status;
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(grandchild) + "/exe"));
}

// EndProcesses: SIGTERM first, SIGKILL only for a process still running after
// the grace time, and it returns only once both have ended.
TEST_F(KillProcessTest, EndProcessesAsksFirstThenKillsAndWaits) {
  const fs::path program = folder_ / ("vv-ffmpeg.exe" + runTail());
  fs::copy_file("/bin/sleep", program, fs::copy_options::overwrite_existing);
  // One ends on SIGTERM; the other ignores it (the disposition survives exec).
  const auto start = [&](const char* script) {
    std::string sh = "/bin/sh", flag = "-c", body = script, prog = program.string();
    char* argv[] = {sh.data(), flag.data(), body.data(), prog.data(), nullptr};
    pid_t pid = -1;
    posix_spawn(&pid, sh.c_str(), nullptr, nullptr, argv, environ);
    return pid;
  };
  const pid_t polite = start("exec \"$0\" 30");
  const pid_t stubborn = start("trap '' TERM; exec \"$0\" 30");
  ASSERT_GT(polite, 0);
  ASSERT_GT(stubborn, 0);
  for (const pid_t pid : {polite, stubborn}) {
    for (int i = 0; i < 500; ++i) {
      std::error_code ec;
      if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == program) break;
      std::this_thread::sleep_for(milliseconds(2));
    }
  }

  kx::EndProcesses("v-ffmpeg.exe" + runTail(), milliseconds(300));

  // Both have ended by the time it returns: waiting for them does not block.
  int status = 0;
  ASSERT_EQ(waitpid(polite, &status, WNOHANG), polite);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  ASSERT_EQ(waitpid(stubborn, &status, WNOHANG), stubborn);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

}  // namespace
