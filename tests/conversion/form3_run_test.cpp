// SPDX-License-Identifier: GPL-3.0-or-later
// The conversion host with a stand-in window, running the real media tool on
// small generated videos.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>

#include "common/tool_protocol.h"
#include "conversion/form3.h"
#include "conversion/leftover_tidy.h"
#include "platform/short_path.h"
#include "process/console_capture.h"
#include "process/kill_process.h"
#include "form3_test_access.h"
#include "recording_view.h"
#include "test_support.h"
#include "tool_processes.h"

namespace {

namespace fs = std::filesystem;
using kxtest::sizeOf;
using kxtest::RecordingState;
using kxtest::RecordingView;

// A private application folder: the real tools linked in, its own output folder.
fs::path appFolder() {
  static const fs::path folder = [] {
    const fs::path dir = kxtest::freshDir("app");
    fs::create_directories(dir / "tools" / "toolsout");
    fs::create_directories(dir / "converted_files");
    fs::create_symlink(kxtest::appDir() / "tools" / "toolsout" / "vv-ffmpeg.exe",
                       dir / "tools" / "toolsout" / "vv-ffmpeg.exe");
    return dir;
  }();
  return folder;
}

// A copy of a generated clip under a name with blanks and capitals, so the
// input goes through a short alias.
fs::path clip(const std::string& title, int seconds) {
  static const fs::path videos = kxtest::freshDir("My Clips");
  const fs::path base = kxtest::makeSimpleMp4(
      fs::path(std::getenv("KX_TEST_TMP")) / "sources" / ("base" + std::to_string(seconds) + ".mp4"), 160,
      120, seconds);
  const fs::path copy = videos / title;
  fs::copy_file(base, copy, fs::copy_options::overwrite_existing);
  return copy;
}

fs::path outputOf(const std::string& title, bool avi) { return kxtest::expectedOutput(appFolder(), title, avi); }

// A slow conversion: a small clip enlarged well beyond its size.
constexpr const char* kBigW = "1280";
constexpr const char* kBigH = "720";

class Form3Run : public ::testing::Test {
 protected:
  void SetUp() override {
    host = std::make_unique<kx::Form3>(std::make_unique<RecordingView>(s), appFolder().string());
    host->Form_Load();
  }
  void select(const std::string& title, int seconds, const std::string& w, const std::string& h) {
    s.textvid = clip(title, seconds).string();
    s.vidtitle = title;
    s.durationSeconds = seconds;
    s.textresw = w;
    s.textresh = h;
  }

  /// Starts a slow conversion of `title` and, from the event pump, runs
  /// `midway` once with the tool's process id as soon as the output file has
  /// begun. Returns that id, or 0 when the conversion ended first.
  pid_t convertWithActionMidway(const std::string& title, const std::function<void(pid_t)>& midway) {
    select(title, 10, kBigW, kBigH);
    const fs::path out = outputOf(title, true);
    fs::remove(out);
    pid_t tool = 0;
    s.onPump = [&, out] {
      if (tool != 0 || sizeOf(out) == 0) return;
      tool = access().conApp2()->ProcessID();
      midway(tool);
    };
    kx::Form3* raw = host.get();  // the action may release the host
    raw->startconv2(s.request());
    s.onPump = nullptr;
    return tool;
  }

  kx::Form3TestAccess access() const { return kx::Form3TestAccess(*host); }

  RecordingState s;
  std::unique_ptr<kx::Form3> host;
};

// ---- One conversion per option set

struct SetCase {
  const char* name;
  int check1, check2;
  bool flv;
  bool aviAppended;
};

class Form3OptionSets : public Form3Run, public ::testing::WithParamInterface<SetCase> {};

TEST_P(Form3OptionSets, WritesTheEvenSizeAndEndsAt100) {
  const auto& c = GetParam();
  const std::string title = std::string("Clip ") + c.name + ".MP4";
  select(title, 2, "121", "91");
  s.check1 = c.check1;
  s.check2 = c.check2;
  s.flvyes = c.flv;
  fs::remove(outputOf(title, c.aviAppended));

  host->startconv2(s.request());

  EXPECT_EQ(s.fieldWrites, (std::vector<std::string>{"h=90", "w=120"}));
  EXPECT_EQ(access().videoname(), kx::ShortPath(s.textvid));  // an alias: already lower case
  EXPECT_EQ(access().outputfile(), kx::ShortPath(appFolder().string()) + "/converted_files/resized-" + title);
  ASSERT_FALSE(s.progress.empty());
  EXPECT_EQ(s.progress.back(), std::make_pair(100, std::string("100%")));
  EXPECT_EQ(s.labels.back(), "Progress: 100%");
  const fs::path out = outputOf(title, c.aviAppended);
  EXPECT_EQ(kxtest::probeVideoSize(out), std::make_pair(120, 90)) << out;
  EXPECT_TRUE(kxtest::decodesCleanly(out)) << out;
  EXPECT_TRUE(s.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Sets, Form3OptionSets,
                         ::testing::Values(SetCase{"A", 0, 0, false, false}, SetCase{"B", 0, 1, false, false},
                                           SetCase{"C", 1, 1, false, true}, SetCase{"D", 1, 0, false, false},
                                           SetCase{"FlvA", 1, 1, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Names that mean something to a command line

// Every file under `roots`, with its folder.
std::set<fs::path> filesUnder(const std::vector<fs::path>& roots) {
  std::set<fs::path> files;
  for (const auto& root : roots)
    for (const auto& entry : fs::recursive_directory_iterator(root)) files.insert(entry.path());
  return files;
}

struct HostileCase {
  const char* name;
  const char* title;
  int check1, check2;
  bool aviAppended;
};

class Form3HostileTitle : public Form3Run, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(Form3HostileTitle, WritesExactlyTheNamedFileAndNothingElse) {
  const auto& c = GetParam();
  select(c.title, 2, "96", "72");
  s.check1 = c.check1;
  s.check2 = c.check2;
  const fs::path out = outputOf(c.title, c.aviAppended);
  fs::remove(out);
  // Anything written by a relative name would land in the working folder.
  const fs::path work = kxtest::freshDir(std::string("work-") + c.name);
  const fs::path before = fs::current_path();
  fs::current_path(work);
  const std::vector<fs::path> roots{appFolder(), fs::path(s.textvid).parent_path(), work};
  const auto filesBefore = filesUnder(roots);

  host->startconv2(s.request());

  fs::current_path(before);
  auto expected = filesBefore;
  expected.insert(out);
  EXPECT_EQ(filesUnder(roots), expected);
  EXPECT_EQ(kxtest::probeVideoSize(out), std::make_pair(96, 72)) << out;
  EXPECT_TRUE(kxtest::decodesCleanly(out)) << out;
  ASSERT_FALSE(s.progress.empty());
  EXPECT_EQ(s.progress.back(), std::make_pair(100, std::string("100%")));
  EXPECT_TRUE(s.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Names, Form3HostileTitle,
    ::testing::Values(HostileCase{"doubleQuotes", "Talk \"Live\" 2010.mp4", 1, 1, true},
                      HostileCase{"optionBreakoutSetC", "a\" -f avi \"b.mp4", 1, 1, true},
                      HostileCase{"optionBreakoutSetA", "a\" -f avi \"b.mp4", 0, 0, false},
                      HostileCase{"dashesPercentAndBackslash", "-y %d 50%\\ \"x\\\".mp4", 0, 1, false},
                      HostileCase{"trailingBackslashAndNewline", "two\nlines.mp4\\", 1, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Progress display

TEST_F(Form3Run, EachUpdateShowsBarLabelAndTheNextPicture) {
  access().setRunDuration(40);  // a run of a 00:00:40.56 video
  access().receiving("frame=  250 fps=120 q=2.0 size=    1024kB time=10.00 bitrate= 838.9kbits/s\r");
  access().receiving("Stream mapping:\n");  // no time: nothing changes
  access().receiving("size=    1024kB TIME=20.00 bitrate= 838.9kbits/s\r");
  access().receiving("size=    1024kB time=5.00 bitrate= 838.9kbits/s\r");

  EXPECT_EQ(s.progress, (std::vector<std::pair<int, std::string>>{{25, "25%"}, {50, "50%"}, {12, "12%"}}));
  EXPECT_EQ(s.labels, (std::vector<std::string>{"Progress: 25%", "Progress: 50%", "Progress: 12%"}));
  EXPECT_EQ(s.rolls, (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(s.pumps, 9);  // three per update
  EXPECT_EQ(access().n(), 1);

  access().setRunDuration(std::nullopt);  // the probe's was "N/A"
  access().receiving("size= 1kB time=30.00 bitrate= 1k\r");
  EXPECT_EQ(s.progress.size(), 3u);
}

// ---- Nothing to run

struct NoCommandCase {
  const char* name;
  const char* w;
  const char* h;
  int check1;
};

class Form3NoCommand : public Form3Run, public ::testing::WithParamInterface<NoCommandCase> {};

TEST_P(Form3NoCommand, RunsNothingAndShowsNothing) {
  const auto& c = GetParam();
  select("No Command.MP4", 2, c.w, c.h);
  s.check1 = c.check1;
  const kx::ConsoleCapture* const runner = access().conApp2().get();
  host->startconv2(s.request());
  EXPECT_TRUE(s.progress.empty());
  EXPECT_EQ(s.pumps, 0);  // no run was started
  EXPECT_NE(access().conApp2().get(), runner);  // the runner was replaced all the same
}

INSTANTIATE_TEST_SUITE_P(Table, Form3NoCommand,
                         ::testing::Values(NoCommandCase{"emptyWidth", "", "90", 1},
                                           NoCommandCase{"lettersHeight", "120", "tall", 1},
                                           NoCommandCase{"beyondSixteenBits", "99999", "90", 1},
                                           NoCommandCase{"greyedSwitch", "120", "90", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Form3Run, BadSizeLeavesOddFieldsAsTyped) {
  select("Bad Size.MP4", 2, "", "91");
  host->startconv2(s.request());
  EXPECT_TRUE(s.fieldWrites.empty());
  EXPECT_EQ(s.textresh, "91");
}

// ---- Conversions that end without finishing their file

// An application folder of its own, for the failures that need one.
fs::path brokenAppFolder(const std::string& name, bool withTool) {
  const fs::path dir = kxtest::freshDir(name);
  fs::create_directories(dir / "tools" / "toolsout");
  if (withTool)
    fs::create_symlink(kxtest::appDir() / "tools" / "toolsout" / "vv-ffmpeg.exe",
                       dir / "tools" / "toolsout" / "vv-ffmpeg.exe");
  return dir;
}

TEST_F(Form3Run, MissingVideoShowsZeroAndSaysWhy) {
  s.textvid = (appFolder() / "gone.mp4").string();
  s.vidtitle = "gone.mp4";
  s.textresw = "120";
  s.textresh = "90";
  host->startconv2(s.request());
  EXPECT_EQ(access().videoname(), "");
  EXPECT_EQ(s.progress, (std::vector<std::pair<int, std::string>>{{0, "0%"}}));
  EXPECT_EQ(s.labels.back(), "Progress: 0%");
  ASSERT_EQ(s.messages.size(), 1u);
  EXPECT_EQ(s.messages[0],
            "The conversion did not finish; no output file was written.\n\nThe video file is no longer there: " +
                s.textvid);
}

struct FailureCase {
  const char* name;
  bool withTool;
  bool outputFolderIsAFile;  // stands for an output folder nobody may write to
  const char* because;       // the end of the message
};

class Form3Failure : public Form3Run, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(Form3Failure, ShowsZeroAndAMessage) {
  const auto& c = GetParam();
  const fs::path app = brokenAppFolder(std::string("broken-") + c.name, c.withTool);
  if (c.outputFolderIsAFile) std::ofstream(app / "converted_files") << "not a folder";
  else fs::create_directory(app / "converted_files");
  host = std::make_unique<kx::Form3>(std::make_unique<RecordingView>(s), app.string());
  host->Form_Load();
  select("Broken Clip.MP4", 2, "96", "72");

  host->startconv2(s.request());

  EXPECT_EQ(s.progress.back(), std::make_pair(0, std::string("0%")));
  ASSERT_EQ(s.messages.size(), 1u);
  EXPECT_TRUE(s.messages[0].starts_with("The conversion did not finish; no output file was written."))
      << s.messages[0];
  EXPECT_TRUE(s.messages[0].ends_with(c.because)) << s.messages[0];
  // The tool's words name the output by its short alias; the user reads the real folder.
  if (c.outputFolderIsAFile) {
    EXPECT_NE(s.messages[0].find((app / "converted_files" / "resized-Broken Clip.MP4").string()), std::string::npos)
        << s.messages[0];
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Form3Failure,
                         ::testing::Values(FailureCase{"toolMissing", false, false,
                                                       "The conversion tool could not be started."},
                                           FailureCase{"outputFolderUnusable", true, true, "Not a directory"}),
                         [](const auto& info) { return std::string(info.param.name); });

// An installed copy writes into the user's own folder: the command carries that
// folder's short form, and a failure names the folder the user knows.
struct UserFolderCase {
  const char* name;
  bool folderMissing;  // its creation failed at start
};

class Form3UserFolder : public Form3Run, public ::testing::WithParamInterface<UserFolderCase> {};

TEST_P(Form3UserFolder, ConvertsIntoItOrNamesIt) {
  const auto& c = GetParam();
  const fs::path videos = kxtest::freshDir(std::string("Home ") + c.name) / "My Videos" / "Kestrelix";
  fs::create_directories(videos.parent_path());
  if (!c.folderMissing) fs::create_directory(videos);
  kx::WorkFolders folders;
  folders.conversionFolder = videos.string();
  folders.frameFolder = (videos.parent_path() / "frames").string();
  host = std::make_unique<kx::Form3>(std::make_unique<RecordingView>(s), appFolder().string(), folders);
  host->Form_Load();
  const std::string title = "Own Folder.MP4";
  select(title, 2, "96", "72");

  host->startconv2(s.request());

  const fs::path out = videos / ("resized-" + title + ".avi");
  if (c.folderMissing) {
    // No alias can be made of a missing folder: the real path stands in, so
    // the tool fails rather than writing at the root.
    EXPECT_EQ(access().outputfile(), videos.string() + "/resized-" + title);
    ASSERT_EQ(s.messages.size(), 1u);
    EXPECT_NE(s.messages[0].find(out.string()), std::string::npos) << s.messages[0];
    EXPECT_FALSE(fs::exists(outputOf(title, true)));
  } else {
    EXPECT_EQ(access().outputfile(), kx::ShortPath(videos.string()) + "/resized-" + title);
    EXPECT_NE(access().outputfile(), videos.string() + "/resized-" + title) << "a folder with blanks needs its alias";
    EXPECT_TRUE(s.messages.empty()) << s.messages[0];
    EXPECT_EQ(kxtest::probeVideoSize(out), std::make_pair(96, 72)) << out;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Form3UserFolder,
                         ::testing::Values(UserFolderCase{"present", false}, UserFolderCase{"missing", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A tool ended from outside (by the user, or by the system short of memory).
TEST_F(Form3Run, ToolEndedFromOutsideShowsZeroAndAMessage) {
  const pid_t tool = convertWithActionMidway("Ended Clip.MP4", [](pid_t t) { kill(t, SIGKILL); });
  ASSERT_NE(tool, 0) << "the conversion ended before it could be ended";
  EXPECT_EQ(s.progress.back(), std::make_pair(0, std::string("0%")));
  ASSERT_EQ(s.messages.size(), 1u);
  EXPECT_TRUE(s.messages[0].starts_with("The conversion did not finish; the output file is incomplete."))
      << s.messages[0];
}

TEST_F(Form3Run, StopMidConversionShowsZeroEndsTheToolKeepsThePartialFile) {
  std::vector<pid_t> toolHelpers;  // whatever the tool itself started
  const pid_t tool = convertWithActionMidway("Stopped Clip.MP4", [&](pid_t t) {
    toolHelpers = kxtest::runningChildrenOf(t);
    host->stopConversion();
  });
  ASSERT_NE(tool, 0) << "the conversion ended before it could be stopped";
  EXPECT_EQ(s.progress.back(), std::make_pair(0, std::string("0%")));
  EXPECT_TRUE(kxtest::waitUntil([&] { return !kxtest::isRunning(tool); }));
  EXPECT_TRUE(kxtest::waitUntil([&] { return kxtest::noneRunning(toolHelpers); }));
  EXPECT_TRUE(kxtest::runningChildrenNamed("vv-ffmpeg.exe").empty());
  EXPECT_GT(sizeOf(outputOf("Stopped Clip.MP4", true)), 0u);
  EXPECT_TRUE(s.messages.empty()) << "a stop is no failure";
}

TEST_F(Form3Run, SecondResizeMidConversionEndsTheFirstToolAndLeavesAPlayableResult) {
  const std::string title = "Twice Clip.MP4";
  select(title, 10, kBigW, kBigH);
  const fs::path out = outputOf(title, true);
  fs::remove(out);
  pid_t first = 0;
  std::vector<pid_t> firstHelpers;  // what the first tool itself started
  std::optional<bool> firstGoneAtSecondStart;  // judged at the second run's first pump
  std::size_t mostToolsAtOnce = 0;
  s.onPump = [&] {
    if (first == 0) {
      if (sizeOf(out) == 0) return;
      first = access().conApp2()->ProcessID();
      firstHelpers = kxtest::runningChildrenOf(first);
      s.textresw = "96";
      s.textresh = "72";
      host->startconv2(s.request());  // the second Resize, from inside the first one's wait
      return;
    }
    const pid_t second = access().conApp2()->ProcessID();
    if (second == 0) return;
    if (!firstGoneAtSecondStart)
      firstGoneAtSecondStart = !kxtest::isRunning(first) && kxtest::noneRunning(firstHelpers);
    mostToolsAtOnce = std::max(mostToolsAtOnce, kxtest::runningChildrenNamed("vv-ffmpeg.exe").size());
  };

  host->startconv2(s.request());

  ASSERT_NE(first, 0) << "the first conversion ended before the second Resize";
  EXPECT_EQ(firstGoneAtSecondStart, true);
  EXPECT_EQ(mostToolsAtOnce, 1u);
  EXPECT_EQ(kxtest::probeVideoSize(out), std::make_pair(96, 72));
  EXPECT_TRUE(kxtest::decodesCleanly(out));
  EXPECT_TRUE(s.messages.empty()) << "the replaced conversion is no failure";
}

// A stopped conversion whose file the tool could not keep (an MP4 cut before
// its index): the tool's last words reach the user as a message. A stand-in
// tool says them, as the real one does when its FFmpeg could not finish.
TEST(Form3Stop, AStoppedFileThatCouldNotBeKeptIsSaid) {
  const fs::path app = kxtest::freshDir("stand-in app");
  fs::create_directories(app / "tools" / "toolsout");
  fs::create_directories(app / "converted_files");
  const fs::path tool = app / "tools" / "toolsout" / "vv-ffmpeg.exe";
  std::ofstream(tool) << "#!/bin/sh\n"
                         "trap 'echo \"" << kx::protocol::kStoppedFileRemoved << "\" >&2; exit 255' TERM\n"
                         "while :; do\n"
                         "  echo 'frame=    1 fps=  0 q=0.0 size=       0kB time=0.50 bitrate=4.1kbits/s' >&2\n"
                         "  sleep 0.2\n"
                         "done\n";
  fs::permissions(tool, fs::perms::owner_all);
  RecordingState s;
  auto host = std::make_unique<kx::Form3>(std::make_unique<RecordingView>(s), app.string());
  host->Form_Load();
  s.textvid = clip("Cut Clip.MP4", 2).string();
  s.vidtitle = "Cut Clip.MP4";
  s.textresw = "96";
  s.textresh = "72";
  bool stopped = false;
  s.onPump = [&] {
    if (stopped || s.progress.empty()) return;
    stopped = true;
    host->stopConversion();
  };
  host->startconv2(s.request());
  s.onPump = nullptr;
  ASSERT_TRUE(stopped) << "the conversion ended before it could be stopped";
  EXPECT_EQ(s.messages, std::vector<std::string>{std::string(kx::protocol::kStoppedFileRemoved)});
}

// At the window's start: the work files that a tool killed outright left are
// handed to the tool, which removes the one that cannot play.
TEST(LeftoverTidy, AnUnplayableLeftoverGoesWithTheNameThatShowedIt) {
  const fs::path folder = kxtest::freshDir("leftovers");
  EXPECT_EQ(kx::tidyLeftoverWorkFiles(appFolder().string(), folder.string()), "") << "nothing to do, nothing run";
  const fs::path work = folder / ".resized-Trip.mp4.kx-q1w2e3.mp4";
  std::ofstream(work) << "the first bytes of an MP4 whose index was never written";
  fs::create_hard_link(work, folder / "resized-Trip.mp4");
  std::ofstream(folder / "resized-Other.mp4") << "an earlier result";
  const std::string said = kx::tidyLeftoverWorkFiles(appFolder().string(), folder.string());
  EXPECT_NE(said.find(work.filename().string()), std::string::npos) << said;
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"resized-Other.mp4"});
}

// The window's close drops the host's runner mid-conversion, then ends the
// tools by name itself.
TEST_F(Form3Run, RunnerDroppedMidConversionEndsTheWaitAndLeavesTheToolsToTheOwner) {
  std::vector<std::string> ended;
  host->setToolEnder([&](std::string_view name) {
    ended.emplace_back(name);
    kx::KillProcess(name);
  });
  const pid_t tool = convertWithActionMidway("Unloaded Clip.MP4", [&](pid_t) { host->dropRunner(); });
  ASSERT_NE(tool, 0);
  EXPECT_EQ(access().conApp2(), nullptr);
  EXPECT_TRUE(s.messages.empty());
  EXPECT_TRUE(ended.empty()) << "a dropped runner ends no tool";
  kx::EndMediaTools([](std::string_view name) { kx::KillProcess(name); });  // as the window's close does next
  EXPECT_TRUE(kxtest::waitUntil([&] { return !kxtest::isRunning(tool); }));
}

TEST_F(Form3Run, StopBeforeAnyConversionStillLetsTheNextOneRun) {
  host->stopConversion();
  host->stopConversion();
  EXPECT_EQ(s.progress, (std::vector<std::pair<int, std::string>>{{0, "0%"}, {0, "0%"}}));

  select("After Stop.MP4", 2, "96", "72");
  host->startconv2(s.request());
  EXPECT_EQ(s.progress.back(), std::make_pair(100, std::string("100%")));
}

TEST_F(Form3Run, HostReleasedMidConversionCallsNothingMore) {
  std::size_t updatesAtRelease = 0;
  const pid_t tool = convertWithActionMidway("Released Clip.MP4", [&](pid_t) {
    updatesAtRelease = s.progress.size();
    host.reset();  // the runner's run is still on the stack below this pump
  });
  ASSERT_NE(tool, 0);
  EXPECT_EQ(s.progress.size(), updatesAtRelease);
  EXPECT_TRUE(s.messages.empty());
  kill(tool, SIGKILL);
}

}  // namespace
