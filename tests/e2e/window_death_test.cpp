// SPDX-License-Identifier: GPL-3.0-or-later
// The real kestrelix on an X server of its own (Xvfb) ended from outside while
// it converts: killed outright (a crash, the OOM killer), or asked to end with
// SIGTERM, SIGHUP or SIGINT (a logout, `kill`, a closed terminal, Ctrl+C), sent
// to it or to its whole process group as a terminal sends them. Its media tool
// and the tool's FFmpeg never outlive it, and the part converted so far is
// left finished and playable under the output's name: on a small clip, and on
// a 1920x1080 phone video while the machine is busy with other work.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/tool_protocol.h"
#include "test_support.h"
#include "xvfb_server.h"
#include "tool_processes.h"

namespace {

namespace fs = std::filesystem;
using kxtest::sizeOf;
using kxtest::runCommand;

struct Point {
  int x, y;
};
constexpr Point kResize{129, 108}, kHeightBox{110, 379}, kWidthBox{110, 411};
// The window is centred on the 1024 x 768 screen.
constexpr int kWindowX = (1024 - 698) / 2;
constexpr int kWindowY = (768 - 489) / 2;

// One kestrelix from an application folder of its own on an Xvfb of its own,
// opened on a video given on its command line.
class Program {
 public:
  explicit Program(const std::string& name) {
    app_ = kxtest::freshDir(name + " app");
    fs::create_directories(app_ / "tools" / "toolsin");
    fs::create_directories(app_ / "tools" / "toolsout");
    const fs::path built = kxtest::appDir();
    for (const char* file : {"kestrelix", "avf.dll", "tools/toolsin/v-ffmpeg.exe", "tools/toolsout/vv-ffmpeg.exe"})
      fs::copy_file(built / file, app_ / file, fs::copy_options::overwrite_existing);
    log_ = app_.parent_path() / (name + ".log");
  }
  ~Program() {
    if (kestrelix_ > 0) {
      kill(kestrelix_, SIGKILL);
      waitpid(kestrelix_, nullptr, 0);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  /// Starts the X server and the program on `video`; true once the preview
  /// frame has been written.
  bool start(const fs::path& video) {
    const std::string display = xvfb_.start();
    if (display.empty()) return false;
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("QT_QPA_PLATFORM");
    // A session of its own, as a terminal or a desktop session starts it: a
    // signal to its process group reaches what the group holds.
    kestrelix_ = kxtest::startLogged({"setsid", (app_ / "kestrelix").string(), video.string()}, log_.string());
    return kestrelix_ > 0 && kxtest::waitUntil([&] {
             return sizeOf(app_ / "tempf" / "tempfr.jpg") > 0 || !kxtest::isRunning(kestrelix_);
           }, std::chrono::seconds(60)) && kxtest::isRunning(kestrelix_);
  }

  void click(Point at) {
    xdotool({"mousemove", "--sync", std::to_string(kWindowX + at.x), std::to_string(kWindowY + at.y), "click", "1"});
    xdotool({"mousemove", "--sync", "3", "3"});
  }
  void typeSize(const std::string& width, const std::string& height) {
    for (const auto& [box, text] : {std::pair{kWidthBox, width}, std::pair{kHeightBox, height}}) {
      click(box);
      xdotool({"key", "ctrl+a"});
      xdotool({"type", "--delay", "20", text});
    }
  }

  pid_t pid() const { return kestrelix_; }
  /// Ends the program with `sig`, sent to it or to its process group; its
  /// wait status.
  int end(int sig, bool toGroup) {
    kill(toGroup ? -kestrelix_ : kestrelix_, sig);
    int status = 0;
    waitpid(kestrelix_, &status, 0);
    kestrelix_ = -1;
    return status;
  }
  const fs::path& appFolder() const { return app_; }
  /// What the program printed and, while it runs, its processes.
  std::string log() const {
    std::string text = runCommand({"cat", log_.string()}).output;
    if (kestrelix_ > 0) text += "its processes now:\n" + kxtest::describeProcessTree(kestrelix_);
    return text;
  }

 private:
  void xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    EXPECT_EQ(runCommand(argv).exitCode, 0) << "xdotool " << args.front();
  }

  fs::path app_;
  fs::path log_;
  kxtest::XvfbServer xvfb_;  // ended after the program
  pid_t kestrelix_ = -1;
};

std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  return names;
}

TEST(WindowDeath, ToolsNeverOutliveTheProgramAndThePartialFilePlays) {
  for (const char* tool : {"Xvfb", "xdotool", "setsid"}) ASSERT_TRUE(kxtest::onPath(tool)) << tool << " is not installed";
  const fs::path sources = fs::path(std::getenv("KX_TEST_TMP")) / "sources";
  // Long enough to be still converting when the program ends.
  const fs::path small = kxtest::makeSimpleMp4(sources / "Long Clip.mp4", 160, 120, 20);
  const fs::path phone = kxtest::makeRealSizeMp4(sources / "Phone Video.mp4", 12);
  // The window waits for a stopped tool this long, and the tool for FFmpeg.
  const auto stopWait = std::chrono::milliseconds(kx::protocol::kToolStopLimitMs) + std::chrono::seconds(30);
  const struct {
    const char* name;
    const fs::path& video;
    int signal;
    bool toGroup;
    bool shutsDown;  // the window's own shutdown runs: the program exits normally
  } rows[] = {
      {"SIGKILL", small, SIGKILL, false, false},
      {"SIGTERM", small, SIGTERM, false, true},
      {"SIGHUP to the group", small, SIGHUP, true, true},
      {"SIGINT to the group", small, SIGINT, true, true},
      {"real size, SIGTERM to the group", phone, SIGTERM, true, true},
      {"real size, SIGKILL", phone, SIGKILL, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const bool realSize = &row.video == &phone;
    std::optional<kxtest::BusyLoops> busy;
    if (realSize) busy.emplace();
    Program program(std::string("death ") + row.name);
    ASSERT_TRUE(program.start(row.video)) << program.log();
    program.typeSize(realSize ? "1920" : "1280", realSize ? "1080" : "720");
    program.click(kResize);

    // The conversion runs once its tool's FFmpeg has written a part worth keeping.
    const fs::path folder = program.appFolder() / "converted_files";
    pid_t tool = 0;
    std::vector<pid_t> ffmpeg, grabbers;
    ASSERT_TRUE(kxtest::waitUntil([&] {
      std::vector<pid_t> tools;
      grabbers.clear();
      for (const pid_t pid : kxtest::runningChildrenOf(program.pid(), "vv-ffmpeg.exe"))
        (kxtest::isWarmGrabber(pid) ? grabbers : tools).push_back(pid);
      if (tools.size() != 1) return false;
      tool = tools.front();
      ffmpeg = kxtest::runningChildrenOf(tool);
      // The work file and, once it is shown, the output's name for it: one
      // file under two names, so the largest is what has been written.
      std::uintmax_t written = 0;
      for (const auto& name : namesIn(folder)) written = std::max(written, sizeOf(folder / name));
      return ffmpeg.size() == 1 && written > 300000;
    }, std::chrono::seconds(120))) << program.log();

    const pid_t ended = program.pid();
    const int status = program.end(row.signal, row.toGroup);
    const bool allGone = kxtest::waitUntil([&] {
      return !kxtest::isRunning(tool) && !kxtest::isRunning(ffmpeg.front()) &&
             std::none_of(grabbers.begin(), grabbers.end(), kxtest::isRunning);
    }, std::chrono::duration_cast<std::chrono::seconds>(stopWait));
    EXPECT_TRUE(allGone) << "long after the program's end its tool, FFmpeg or warm grabber still ran";
    if (!allGone) {
      kill(ffmpeg.front(), SIGKILL);
      kill(tool, SIGKILL);
      for (const pid_t grabber : grabbers) kill(grabber, SIGKILL);
    }
    if (row.shutsDown) {
      EXPECT_EQ(kxtest::uncleanEnd(ended, status), "") << "the shutdown did not end the program cleanly\n"
                                                        << program.log();
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "wait status " << status;
    }
    // The tool has put FFmpeg's part in place, and left nothing else.
    const fs::path output = folder / ("resized-" + row.video.filename().string() + ".avi");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{output.filename().string()});
    // Whether the window's shutdown ended the tool or the window died at once,
    // the part is finished and plays.
    EXPECT_GT(kxtest::probeDuration(output), 0.2);
    EXPECT_TRUE(kxtest::decodesCleanly(output));
  }
}

}  // namespace
