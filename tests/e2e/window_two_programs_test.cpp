// SPDX-License-Identifier: GPL-3.0-or-later
// Two real kestrelix programs, each on an X server of its own (Xvfb), each
// converting a video of its own at the same time. Their media tools run under
// the same names; Stop and closing in one must end only that one's tool, while
// the other's conversion runs on to 100 % and leaves a file that plays.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/tool_paths.h"
#include "test_support.h"
#include "xvfb_server.h"
#include "tool_processes.h"

namespace {

namespace fs = std::filesystem;
using kxtest::sizeOf;
using kxtest::onPath;
using kxtest::runCommand;

// Controls of the window, in its client area.
struct Point {
  int x, y;
};
constexpr Point kSelect{129, 76}, kResize{129, 108}, kStop{129, 140}, kClose{673, 14};
constexpr Point kHeightBox{110, 379}, kWidthBox{110, 411};
// A few columns at the right end of the progress bar: blue once it is full.
constexpr Point kBarRightEnd{233, 204};

// One kestrelix from an application folder of its own, on an Xvfb of its own.
class Program {
 public:
  explicit Program(const std::string& name) : name_(name) {
    app_ = kxtest::freshDir(name + " app");
    const std::string built = kxtest::appDir().string();
    const std::string app = app_.string();
    const auto copy = [](const std::string& from, const std::string& to) {
      fs::create_directories(fs::path(to).parent_path());
      fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    };
    copy(built + "/kestrelix", app + "/kestrelix");
    copy(kx::tools::jobConverterPath(built), kx::tools::jobConverterPath(app));
    copy(kx::tools::probePath(built), kx::tools::probePath(app));
    copy(kx::tools::converterPath(built), kx::tools::converterPath(app));
    log_ = app_.parent_path() / (name + ".log");
  }
  ~Program() {
    if (kestrelix_ > 0) {
      for (const pid_t tool : tools()) kill(tool, SIGKILL);
      kill(kestrelix_, SIGKILL);
      waitpid(kestrelix_, nullptr, 0);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  /// Starts the X server and the program; true once its window is shown.
  bool start() {
    display_ = xvfb_.start();
    if (display_.empty()) return false;
    useDisplay();
    unsetenv("QT_QPA_PLATFORM");
    kestrelix_ = kxtest::startLogged({(app_ / "kestrelix").string()}, log_.string());
    return kestrelix_ > 0 && eventually([&] {
             if (!running()) return true;
             const auto found = runCommand({"xdotool", "search", "--onlyvisible", "--name", "^Kestrelix$"});
             std::istringstream ids(found.output);
             return static_cast<bool>(ids >> window_);
           }) && running();
  }

  /// Select Video, the path typed into the open-file dialog; true once the
  /// preview frame has been written.
  bool choose(const fs::path& video) {
    const fs::path frame = app_ / "tempf" / "tempfr.jpg";
    fs::remove(frame);
    click(kSelect);
    std::string dialog;
    if (!eventually([&] {
          useDisplay();
          std::istringstream ids(runCommand({"xdotool", "search", "--onlyvisible", "--name", "^Open$"}).output);
          return static_cast<bool>(ids >> dialog);
        }))
      return false;
    xdotool({"windowfocus", "--sync", dialog});
    xdotool({"type", "--delay", "20", video.string()});
    xdotool({"key", "Return"});
    return eventually([&] { return sizeOf(frame) > 0; });
  }

  /// Types a size into the two boxes.
  void typeSize(const std::string& width, const std::string& height) {
    for (const auto& [box, text] : {std::pair{kWidthBox, width}, std::pair{kHeightBox, height}}) {
      click(box);
      xdotool({"key", "ctrl+a"});
      xdotool({"type", "--delay", "20", text});
    }
  }

  void click(Point at) {
    useDisplay();
    xdotool({"mousemove", "--sync", std::to_string(kWindowX + at.x), std::to_string(kWindowY + at.y), "click", "1"});
    xdotool({"mousemove", "--sync", "3", "3"});
  }

  /// The running media tools this program started.
  std::vector<pid_t> tools() const {
    return kxtest::withoutWarmGrabbers(kxtest::runningChildrenOf(kestrelix_, "vv-ffmpeg.exe"));
  }

  pid_t pid() const { return kestrelix_; }

  bool running() const { return kestrelix_ > 0 && kxtest::isRunning(kestrelix_); }

  /// Waits for the program to end; its exit status, or -1 when it did not.
  int awaitEnd() {
    int status = 0;
    if (!eventually([&] { return waitpid(kestrelix_, &status, WNOHANG) == kestrelix_; })) return -1;
    kestrelix_ = -1;
    return status;
  }

  /// Whether the right end of the progress bar is drawn filled.
  bool barFull() {
    useDisplay();
    const fs::path shot = app_.parent_path() / (name_ + "-shot.png");
    if (runCommand({"import", "-window", "root", shot.string()}).exitCode != 0) return false;
    const std::string crop = "4x9+" + std::to_string(kWindowX + kBarRightEnd.x) + "+" +
                             std::to_string(kWindowY + kBarRightEnd.y);
    const auto red =
        runCommand({"convert", shot.string(), "-crop", crop, "+repage", "-format", "%[fx:mean.r]", "info:"});
    return red.exitCode == 0 && std::atof(red.output.c_str()) < 0.55;
  }

  fs::path output(const std::string& title) const { return kxtest::expectedOutput(app_, title, true); }
  /// What the program printed and, while it runs, its processes.
  std::string log() const {
    std::string text = runCommand({"cat", log_.string()}).output;
    if (kestrelix_ > 0) text += "its processes now:\n" + kxtest::describeProcessTree(kestrelix_);
    return text;
  }

  // Bounded polling; no time is asserted, the bound only keeps a broken run
  // from hanging.
  static bool eventually(const std::function<bool()>& ready, int seconds = 60) {
    return kxtest::waitUntil(ready, std::chrono::seconds(seconds));
  }

 private:
  // The window is centred on the 1024 x 768 screen.
  static constexpr int kWindowX = (1024 - 698) / 2;
  static constexpr int kWindowY = (768 - 489) / 2;

  void useDisplay() const { setenv("DISPLAY", display_.c_str(), 1); }
  void xdotool(const std::vector<std::string>& args) {
    useDisplay();
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    EXPECT_EQ(runCommand(argv).exitCode, 0) << "xdotool " << args.front();
  }

  std::string name_;
  fs::path app_;
  fs::path log_;
  std::string display_;
  std::string window_;
  kxtest::XvfbServer xvfb_;  // ended after the program
  pid_t kestrelix_ = -1;
};

class TwoPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "import", "convert"})
      ASSERT_TRUE(onPath(tool)) << tool << " is not installed (scripts/install-deps.sh installs it)";
    // Long enough, at a large size, to be still converting when the other
    // program acts.
    const fs::path base =
        kxtest::makeSimpleMp4(fs::path(std::getenv("KX_TEST_TMP")) / "sources" / "long20.mp4", 160, 120, 20);
    const fs::path videos = kxtest::freshDir("My Clips");
    for (const std::string& title : {kTitleOne, kTitleTwo}) fs::copy_file(base, videos / title);
    one = std::make_unique<Program>("one");
    two = std::make_unique<Program>("two");
    ASSERT_TRUE(one->start()) << one->log();
    ASSERT_TRUE(two->start()) << two->log();
    ASSERT_TRUE(one->choose(videos / kTitleOne)) << one->log();
    ASSERT_TRUE(two->choose(videos / kTitleTwo)) << two->log();
    for (auto* p : {one.get(), two.get()}) p->typeSize("1280", "720");
    sourceSeconds = kxtest::probeDuration(base);
  }

  /// Resize in both; true once both tools run and both outputs have begun.
  bool resizeBoth() {
    for (auto* p : {one.get(), two.get()}) fs::remove(p->output(p == one.get() ? kTitleOne : kTitleTwo));
    one->click(kResize);
    two->click(kResize);
    return Program::eventually([&] {
      return one->tools().size() == 1 && two->tools().size() == 1 && sizeOf(one->output(kTitleOne)) > 0 &&
             sizeOf(two->output(kTitleTwo)) > 0;
    });
  }

  /// The second program's conversion runs to its end: its tool ends by
  /// itself, the bar is full and the file plays for the whole clip.
  void expectTwoFinishes(pid_t tool) {
    EXPECT_TRUE(Program::eventually([&] { return !kxtest::isRunning(tool); }, 240));
    EXPECT_TRUE(Program::eventually([&] { return two->barFull(); }, 10)) << "the bar did not reach 100 %";
    const fs::path out = two->output(kTitleTwo);
    EXPECT_EQ(kxtest::probeVideoSize(out), std::make_pair(1280, 720));
    EXPECT_NEAR(kxtest::probeDuration(out), sourceSeconds, 0.5);
    EXPECT_TRUE(kxtest::decodesCleanly(out));
  }

  const std::string kTitleOne = "First Clip.mp4";
  const std::string kTitleTwo = "Second Clip.mp4";
  double sourceSeconds = 0;
  std::unique_ptr<Program> one;
  std::unique_ptr<Program> two;
};

TEST_F(TwoPrograms, StopInOneEndsOnlyItsOwnTool) {
  ASSERT_TRUE(resizeBoth());
  const pid_t toolOne = one->tools().front();
  const pid_t toolTwo = two->tools().front();

  ASSERT_TRUE(kxtest::isRunning(toolTwo)) << "the second conversion ended before the Stop: the clip is too short";
  one->click(kStop);

  EXPECT_TRUE(Program::eventually([&] { return !kxtest::isRunning(toolOne); }));
  // Whether the second tool still runs now or has just finished, it must
  // finish its whole file by itself (a tool ended from outside leaves none).
  EXPECT_TRUE(one->running());
  EXPECT_GT(sizeOf(one->output(kTitleOne)), 0u);
  expectTwoFinishes(toolTwo);
}

TEST_F(TwoPrograms, ClosingOneLeavesTheOthersConversionRunning) {
  ASSERT_TRUE(resizeBoth());
  const pid_t toolOne = one->tools().front();
  const pid_t toolTwo = two->tools().front();

  const pid_t closed = one->pid();
  ASSERT_TRUE(kxtest::isRunning(toolTwo)) << "the second conversion ended before the close: the clip is too short";
  one->click(kClose);

  const int status = one->awaitEnd();
  EXPECT_EQ(kxtest::uncleanEnd(closed, status), "") << "the closed program did not end cleanly";
  EXPECT_TRUE(Program::eventually([&] { return !kxtest::isRunning(toolOne); }));
  expectTwoFinishes(toolTwo);
}

}  // namespace
