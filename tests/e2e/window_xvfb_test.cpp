// SPDX-License-Identifier: GPL-3.0-or-later
// The real kestrelix program on a real X server (Xvfb): its window appears
// with its size and without a frame, dragging its background with the left
// button moves it (with no window manager, so the window moves itself), other
// gestures do not, and its close picture ends the program.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"
#include "tool_processes.h"
#include "xvfb_server.h"

namespace {

namespace fs = std::filesystem;
using kxtest::onPath;
using kxtest::runCommand;

// Polls `ready` a bounded number of times; no time is asserted, the bound
// only keeps a broken run from hanging.
bool eventually(const std::function<bool()>& ready) { return kxtest::waitUntil(ready, std::chrono::seconds(60)); }

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

std::optional<Geometry> windowGeometry(const std::string& id) {
  const auto info = runCommand({"xwininfo", "-id", id});
  if (info.exitCode != 0) return std::nullopt;
  const auto field = [&](const std::string& name) {
    const auto at = info.output.find(name + ":");
    return at == std::string::npos ? -99999
                                   : std::atoi(info.output.c_str() + at + name.size() + 1);
  };
  return Geometry{field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                  field("Height")};
}

class KestrelixOnXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "xwininfo", "xprop"})
      ASSERT_TRUE(onPath(tool)) << tool << " is not installed (scripts/install-deps.sh installs it)";
    display_ = xvfb_.start();
    ASSERT_FALSE(display_.empty()) << "Xvfb did not come up";
    setenv("DISPLAY", display_.c_str(), 1);
    unsetenv("QT_QPA_PLATFORM");

    log_ = kxtest::freshDir("xvfb") / "kestrelix.log";
    const fs::path& log = log_;
    std::vector<std::string> argv{(programFolder() / "kestrelix").string()};
    for (const std::string& argument : programArguments()) argv.push_back(argument);
    program_ = kxtest::startLogged(argv, log.string());
    ASSERT_GT(program_, 0);
    ASSERT_TRUE(eventually([&] {
      if (waitpid(program_, nullptr, WNOHANG) == program_) {
        program_ = -1;
        return true;  // ended early: reported below
      }
      // A message box carries the window's title too: the main window is the
      // one of the window's width.
      const auto found = runCommand({"xdotool", "search", "--onlyvisible", "--name", "^Kestrelix$"});
      std::istringstream ids(found.output);
      for (std::string id; ids >> id;) {
        const auto g = windowGeometry(id);
        if (g && g->width == 698) {
          window_ = id;
          return true;
        }
      }
      return false;
    })) << "the window did not appear; its output: " << runCommand({"cat", log.string()}).output;
    ASSERT_GT(program_, 0) << "kestrelix ended early: " << runCommand({"cat", log.string()}).output;
    ASSERT_TRUE(eventually([&] {
      const auto g = windowGeometry(window_);
      return g && g->width == 698;
    }));
  }

  /// What the program is started with; the built application folder by default.
  virtual std::vector<std::string> programArguments() const { return {}; }
  virtual fs::path programFolder() const { return kxtest::appDir(); }

  /// The visible windows titled Kestrelix: the main window and its message boxes.
  static std::vector<std::string> kestrelixWindows() {
    std::vector<std::string> found;
    std::istringstream ids(
        runCommand({"xdotool", "search", "--onlyvisible", "--name", "^Kestrelix$"}).output);
    for (std::string id; ids >> id;) found.push_back(id);
    return found;
  }

  void TearDown() override {
    if (program_ > 0) {
      kill(program_, SIGKILL);
      waitpid(program_, nullptr, 0);
    }
    xvfb_.stop();
  }

  void xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(runCommand(argv).exitCode, 0);
  }

  // Presses `button` at window point (x, y), moves by (dx, dy) in steps and
  // releases.
  void drag(int button, int x, int y, int dx, int dy) {
    const Geometry at = *windowGeometry(window_);
    const std::string b = std::to_string(button);
    xdotool({"mousemove", "--sync", std::to_string(at.x + x), std::to_string(at.y + y)});
    xdotool({"mousedown", b});
    for (int step = 1; step <= 4; ++step)
      xdotool({"mousemove", std::to_string(at.x + x + dx * step / 4),
               std::to_string(at.y + y + dy * step / 4)});
    xdotool({"mouseup", b});
  }

  std::string display_;
  fs::path log_;  // the program's standard output and error
  kxtest::XvfbServer xvfb_;
  pid_t program_ = -1;
  std::string window_;
};

TEST_F(KestrelixOnXvfb, WindowHasItsSizeTitleAndNoFrame) {
  const Geometry g = *windowGeometry(window_);
  EXPECT_EQ(g.width, 698);
  EXPECT_EQ(g.height, 489);
  EXPECT_EQ(g.x, (1024 - 698) / 2);
  EXPECT_EQ(g.y, (768 - 489) / 2);

  // "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = flags, functions, decorations, ..."
  const auto motif = runCommand({"xprop", "-id", window_, "_MOTIF_WM_HINTS"});
  const auto equals = motif.output.find('=');
  ASSERT_NE(equals, std::string::npos) << motif.output;
  std::istringstream fields(motif.output.substr(equals + 1));
  std::string flagsText, functionsText, decorationsText;
  ASSERT_TRUE(std::getline(fields, flagsText, ',') && std::getline(fields, functionsText, ',') &&
              std::getline(fields, decorationsText, ','))
      << motif.output;
  const long flags = std::stol(flagsText, nullptr, 0);
  const long decorations = std::stol(decorationsText, nullptr, 0);
  EXPECT_TRUE(flags & 2) << "the hints speak about decorations";
  EXPECT_EQ(decorations, 0) << "no border and no caption: " << motif.output;

  const auto sizeHints = runCommand({"xprop", "-id", window_, "WM_NORMAL_HINTS"});
  EXPECT_NE(sizeHints.output.find("minimum size: 698 by 489"), std::string::npos) << sizeHints.output;
  EXPECT_NE(sizeHints.output.find("maximum size: 698 by 489"), std::string::npos) << sizeHints.output;
  const auto name = runCommand({"xprop", "-id", window_, "_NET_WM_NAME"});
  EXPECT_NE(name.output.find("\"Kestrelix\""), std::string::npos);
}

TEST_F(KestrelixOnXvfb, LeftDragOnBackgroundMovesOtherGesturesDoNot) {
  struct Case {
    const char* name;
    int button;
    int x, y;
    bool moves;
  };
  const Case cases[] = {
      {"right button on background", 3, 272, 200, false},
      {"left button on a label", 1, 30, 260, false},
      {"left button on a command button", 1, 100, 70, false},
      {"left button on bare background", 1, 272, 200, true},
      {"left button on the title bar", 1, 200, 20, true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const Geometry before = *windowGeometry(window_);
    drag(row.button, row.x, row.y, 60, 40);
    // After a gesture that must not move the window, a drag that must, by a
    // step of its own: the program handles the gestures in order, so the
    // window ends where that step alone puts it only if the first one did
    // nothing, however late.
    if (!row.moves) drag(1, 272, 200, -30, -20);
    const int dx = row.moves ? 60 : -30, dy = row.moves ? 40 : -20;
    Geometry after = before;
    EXPECT_TRUE(eventually([&] {
      after = windowGeometry(window_).value_or(before);
      return after.x == before.x + dx && after.y == before.y + dy;
    })) << "the window is at " << after.x << "," << after.y << ", not " << before.x + dx << "," << before.y + dy;
  }
}

TEST_F(KestrelixOnXvfb, ClosePictureEndsTheProgram) {
  const Geometry g = *windowGeometry(window_);
  xdotool({"mousemove", "--sync", std::to_string(g.x + 673), std::to_string(g.y + 14)});
  xdotool({"click", "1"});
  int status = -1;
  ASSERT_TRUE(eventually([&] { return waitpid(program_, &status, WNOHANG) == program_; }))
      << "the program did not end";
  const pid_t ended = program_;
  program_ = -1;
  EXPECT_EQ(kxtest::uncleanEnd(ended, status), "") << runCommand({"cat", log_.string()}).output;
}

// The program started with a file on its command line, as "Open With" starts
// it, from a copy of the application folder (the frame file goes there).
class KestrelixGivenFiles : public KestrelixOnXvfb {
 protected:
  static fs::path folder() { return fs::path(std::getenv("KX_TEST_TMP")) / "given_app"; }
  static fs::path video() { return fs::path(std::getenv("KX_TEST_TMP")) / "given clip 8 s.mp4"; }
  static void SetUpTestSuite() {
    fs::remove_all(folder());
    fs::create_directories(folder().parent_path());
    runCommand({"cp", "-r", kxtest::appDir().string(), folder().string()});
    fs::remove_all(folder() / "tempf");
    // Long enough that a click on the time bar's right half is another second.
    kxtest::makeSimpleMp4(video(), 320, 240, 8);
  }
  fs::path programFolder() const override { return folder(); }
  fs::path frameFile() const { return folder() / "tempf" / "tempfr.jpg"; }
  // The frame file's bytes; empty while there is none.
  std::string frameBytes() const {
    std::ifstream in(frameFile(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The window shows the first frame: it starts its warm grabber right after.
  // Only from then on is a click on the time bar a move on a loaded video; the
  // frame file itself is there a moment before its tool has ended, and a
  // slow machine (or a sanitizer build) clicks into that moment.
  bool firstFrameShown() const {
    for (const pid_t child : kxtest::runningChildrenOf(program_))
      if (kxtest::isWarmGrabber(child)) return true;
    return false;
  }
};

class KestrelixGivenAVideo : public KestrelixGivenFiles {
 protected:
  std::vector<std::string> programArguments() const override { return {video().string()}; }
};

TEST_F(KestrelixGivenAVideo, OpensItAsSelectVideoDoes) {
  ASSERT_TRUE(eventually([&] { return !frameBytes().empty() && firstFrameShown(); }))
      << "no frame was grabbed; the program's output: " << runCommand({"cat", log_.string()}).output;
  // The sentinel for a message that must not come: a click on the time bar,
  // whose grab replaces the frame file only if no message box holds the
  // window (a box is modal), and comes after anything the opening showed.
  // Told by its bytes: each picture replaces the file through a new name,
  // and after two such replacements the file may well have its first inode
  // again (the file system hands the freed one out anew).
  const std::string first = frameBytes();
  ASSERT_FALSE(first.empty());
  const Geometry g = *windowGeometry(window_);
  xdotool({"mousemove", "--sync", std::to_string(g.x + 548), std::to_string(g.y + 387), "click", "1"});
  xdotool({"mousemove", "--sync", "3", "3"});
  EXPECT_TRUE(eventually([&] {
    const std::string now = frameBytes();
    return !now.empty() && now != first;
  })) << "the time bar's grab never replaced the frame; the program's output: "
      << runCommand({"cat", log_.string()}).output;
  EXPECT_EQ(kestrelixWindows(), std::vector<std::string>{window_}) << "no message for a good video";
}

// Two quick clicks on the time bar of a real-size video: the preview ends on
// the second click's frame, however far the first one's run-up had got.
class KestrelixGivenAColourVideo : public KestrelixGivenFiles {
 protected:
  static fs::path colourVideo() { return fs::path(std::getenv("KX_TEST_TMP")) / "colours 1080p.mp4"; }
  static void SetUpTestSuite() {
    KestrelixGivenFiles::SetUpTestSuite();
    // One colour a second; seconds 2 to 4 yellow and 6 to 7 red, so that a
    // click lands in its colour whatever the handle's width. One keyframe, so
    // the frame of second 3 is reached by decoding on from the start.
    std::string graph, inputs;
    const char* colours[] = {"green", "green", "yellow", "yellow", "yellow", "blue", "red", "red"};
    for (int i = 0; i < 8; ++i) {
      graph += std::string("color=c=") + colours[i] + ":s=1920x1080:r=30:d=1[c" + std::to_string(i) + "];";
      inputs += "[c" + std::to_string(i) + "]";
    }
    kxtest::makeVideo(colourVideo(), {"-f", "lavfi", "-i", graph + inputs + "concat=n=8:v=1:a=0", "-c:v", "libx264",
                                      "-preset", "veryfast", "-bf", "3", "-g", "300", "-pix_fmt", "yuv420p"});
  }
  std::vector<std::string> programArguments() const override { return {colourVideo().string()}; }

  // The preview's middle as the screen shows it: "r,g,b" from 0 to 255.
  std::string previewColour() const {
    const Geometry g = *windowGeometry(window_);
    const std::string crop = "200x100+" + std::to_string(g.x + 346) + "+" + std::to_string(g.y + 132);
    return runCommand({"sh", "-c",
                       "import -window root png:- | convert png:- -crop " + crop +
                           " +repage -scale '1x1!' -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:"})
        .output;
  }
  bool previewIsRed() const {
    int r = 0, g = 0, b = 0;
    return std::sscanf(previewColour().c_str(), "%d,%d,%d", &r, &g, &b) == 3 && r > 200 && g < 50 && b < 50;
  }
};

TEST_F(KestrelixGivenAColourVideo, OfTwoQuickClicksTheSecondsFrameIsShown) {
  ASSERT_TRUE(onPath("import")) << "imagemagick is not installed (scripts/install-deps.sh installs it)";
  ASSERT_TRUE(eventually([&] { return !frameBytes().empty() && firstFrameShown(); }))
      << "no first frame; the program's output: " << runCommand({"cat", log_.string()}).output;
  const std::string first = frameBytes();
  const kxtest::BusyLoops busy;
  // The track spans x 298 to 619 for seconds 1 to 8: near second 3, then near second 7.
  const Geometry g = *windowGeometry(window_);
  const std::string y = std::to_string(g.y + 387);
  xdotool({"mousemove", "--sync", std::to_string(g.x + 394), y, "click", "1", "mousemove", "--sync",
           std::to_string(g.x + 571), y, "click", "1"});
  xdotool({"mousemove", "--sync", "3", "3"});
  EXPECT_TRUE(eventually([&] { return previewIsRed(); }))
      << "the preview's middle is " << previewColour() << ", not red; the program's output: "
      << runCommand({"cat", log_.string()}).output;
  // Nothing of the first click comes after it: the frame file stays the second's.
  const std::string second = frameBytes();
  EXPECT_NE(second, first);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(frameBytes(), second) << "a later picture replaced the second click's frame";
  EXPECT_TRUE(previewIsRed()) << previewColour();
}

class KestrelixGivenAMissingFile : public KestrelixGivenFiles {
 protected:
  std::vector<std::string> programArguments() const override {
    return {(folder() / "no such clip.mp4").string()};
  }
};

TEST_F(KestrelixGivenAMissingFile, WindowOpensAndAMessageSaysWhy) {
  EXPECT_TRUE(eventually([&] { return kestrelixWindows().size() == 2; }))
      << "no message box beside the window";
  EXPECT_TRUE(windowGeometry(window_).has_value()) << "the window stays";
  EXPECT_FALSE(fs::exists(frameFile()));
}

}  // namespace
