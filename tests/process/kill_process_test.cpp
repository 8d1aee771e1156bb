// KillProcess against real processes: copies of /bin/sleep started under
// names that do or do not end with the wanted name. Every name carries a tail
// unique to this test run, so that the test never touches the real tools of
// another test running at the same time; the tails keep the shape that
// matters (v-ffmpeg.exe inside vv-ffmpeg.exe, the shorter ffmpeg.exe).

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
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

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

  /// True when the process is still running after a short while.
  bool survives() {
    std::this_thread::sleep_for(milliseconds(200));
    int status = 0;
    return waitpid(pid_, &status, WNOHANG) == 0;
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

}  // namespace
