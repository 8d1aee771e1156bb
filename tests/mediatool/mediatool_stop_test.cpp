// SPDX-License-Identifier: GPL-3.0-or-later
// How a conversion ends at the sizes people convert (1920x1080 H.264 with
// B-frames) on a machine busy with other work: a stop lets FFmpeg finish its
// file, a tool killed outright leaves nothing hidden for good, a source cut
// short never replaces a finished result, a reader that stops reading never
// holds the tool, and FFmpeg writes only the file that was made for it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/number_text.h"
#include "common/tool_protocol.h"
#include "conversion/conversion_command.h"
#include "media_fixtures.h"
#include "process/command_line.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

const fs::path& realSizeClip() {
  static const fs::path path = kxtest::makeRealSizeMp4(kxtest::freshDir("sources") / "phone.mp4", 12);
  return path;
}

// The window's Resize command for option set `set` at 1920x1080: the tool
// under a private name (nothing ends it by name), and the file it writes.
std::pair<Args, fs::path> windowCommand(char set, const fs::path& input, const fs::path& folder,
                                        const std::string& title, int width = 1920, int height = 1080) {
  using enum kx::SwitchState;
  kx::ConversionCommandInputs in;
  in.settings.check1 = set == 'C' || set == 'D' ? Checked : Unchecked;
  in.settings.check2 = set == 'B' || set == 'C' ? Checked : Unchecked;
  in.toolPath = kxtest::privateToolCopy().string();
  in.videoname = input.string();
  in.outputfile = kx::conversionOutputFile(folder.string(), title);
  in.settings.size.width = std::to_string(width);
  in.settings.size.height = std::to_string(height);
  const auto command = kx::buildConversionCommand(in);
  EXPECT_TRUE(command);
  return {kx::splitCommandLine(command.value_or("")), kx::conversionOutputPath(in)};
}

std::string contentOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> hiddenNamesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().front() == '.') names.push_back(entry.path().filename().string());
  return names;
}

// Waits for a child of this test to end, at most `limit`; the wait status, or
// -1 (the child then killed) when it did not end in time.
int endOf(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = Clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status;
}

bool goneWithin(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = Clock::now() + limit;
  while (kxtest::isRunning(pid) && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return !kxtest::isRunning(pid);
}

// The window's wait for a stopped tool, with room for a test machine's load.
constexpr std::chrono::seconds kStopWait{kx::protocol::kToolStopLimitMs / 1000 + 30};

// ---- a stop at real size -------------------------------------------------------

TEST(StopAtRealSize, EveryOptionSetLeavesAFileThatPlaysToItsEnd) {
  const kxtest::BusyLoops busy;
  const struct {
    char set;
    bool earlier;  // a finished result of the same name exists already
    int signal;
    int times;     // a window killed outright sends its children's parent-death signal once per thread
  } rows[] = {
      {'A', false, SIGTERM, 1},
      {'B', true, SIGTERM, 4},
      {'C', false, SIGHUP, 1},
      {'D', true, SIGINT, 1},
  };
  for (const auto& row : rows) {
    const std::string rowName = std::string("set ") + row.set + (row.earlier ? ", earlier result" : "") + ", signal " +
                                std::to_string(row.signal) + " x" + std::to_string(row.times);
    SCOPED_TRACE(rowName);
    const fs::path dir = kxtest::freshDir(std::string("stop ") + row.set);
    const auto [command, output] = windowCommand(row.set, realSizeClip(), dir, "Phone.mp4");
    std::string earlier;
    if (row.earlier) {
      fs::copy_file(kxtest::samplePath("clip.mp4"), output);
      earlier = contentOf(output);
    }
    int fd = -1;
    const pid_t tool = kxtest::startTool(command, fd);
    ASSERT_GT(tool, 0);
    const std::string before = kxtest::readUntilProgress(fd, 1.0);
    const auto stopAt = Clock::now();
    for (int i = 0; i < row.times; ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      kill(tool, row.signal);
    }
    const std::string after = kxtest::readUntilProgress(fd, 1e9);
    close(fd);
    const int status = endOf(tool, kStopWait);
    const auto took = std::chrono::duration<double>(Clock::now() - stopAt).count();
    std::printf("%s: the stop took %.1f s\n", rowName.c_str(), took);
    ASSERT_NE(status, -1) << "the tool did not end";
    EXPECT_TRUE(WIFEXITED(status)) << status;
    const fs::path kept =
        row.earlier ? output.parent_path() / (output.stem().string() + " (stopped)" + output.extension().string())
                    : output;
    EXPECT_TRUE(kxtest::decodesCleanly(kept)) << kept << "\n" << before.substr(0, 2000) << after;
    EXPECT_GT(kxtest::probeDuration(kept), 0.9);
    if (row.earlier) {
      EXPECT_TRUE(contentOf(output) == earlier) << "the earlier result was touched";
    }
    EXPECT_EQ(hiddenNamesIn(dir), std::vector<std::string>{});
  }
}

// ---- a tool killed outright ----------------------------------------------------

Args tidyCommand(const fs::path& folder) {
  return {kxtest::privateToolCopy().string(), std::string(kx::protocol::kTidyOption), folder.string()};
}

TEST(KilledTool, ItsHiddenFileIsKeptIfItPlaysAtTheNextTidy) {
  const kxtest::BusyLoops busy;
  for (const bool earlierExists : {false, true}) {
    SCOPED_TRACE(earlierExists ? "earlier result" : "no earlier result");
    const fs::path dir = kxtest::freshDir(std::string("killed ") + (earlierExists ? "earlier" : "none"));
    const auto [command, output] = windowCommand('A', realSizeClip(), dir, "Phone.mp4");
    std::string earlier;
    if (earlierExists) {
      fs::copy_file(kxtest::samplePath("clip.mp4"), output);
      earlier = contentOf(output);
    }
    int fd = -1;
    const pid_t tool = kxtest::startTool(command, fd);
    ASSERT_GT(tool, 0);
    kxtest::readUntilProgress(fd, 1.0);
    std::vector<pid_t> ffmpeg;
    for (const pid_t child : kxtest::childrenOf(tool))
      if (kxtest::isRunning(child)) ffmpeg.push_back(child);
    kill(tool, SIGKILL);
    waitpid(tool, nullptr, 0);
    close(fd);
    // FFmpeg hears of the tool's death and finishes its file alone.
    for (const pid_t pid : ffmpeg) ASSERT_TRUE(goneWithin(pid, kStopWait)) << "ffmpeg " << pid << " lives on";
    ASSERT_EQ(hiddenNamesIn(dir).size(), 1u) << "the killed tool's work file";

    const auto tidy = kxtest::runTool(tidyCommand(dir));
    EXPECT_EQ(tidy.exitCode, 0) << tidy.output;
    EXPECT_EQ(hiddenNamesIn(dir), std::vector<std::string>{}) << tidy.output;
    const fs::path kept = earlierExists ? dir / "resized-Phone (stopped).mp4" : output;
    EXPECT_TRUE(kxtest::decodesCleanly(kept)) << tidy.output;
    if (earlierExists) {
      EXPECT_TRUE(contentOf(output) == earlier) << "the earlier result was touched";
    }
  }
}

TEST(KilledTool, TheTidyRemovesWhatCannotPlayAndLeavesWhatIsInUse) {
  const fs::path dir = kxtest::freshDir("planted");
  const std::string cutMp4 = contentOf(kxtest::samplePath("clip.mp4")).substr(0, 3000);  // no index: cannot play
  struct Case {
    const char* name;
    const char* workName;
    const char* outputName;
    bool outputIsTheWorkFile;  // the output's name is a second name of it
    bool locked;               // a tool (here: this test) still holds it
    bool plays;
    std::vector<std::string> left;
  };
  const std::vector<Case> rows = {
      {"unplayable, shown under the output's name", ".resized-A.mp4.kx-a1b2c3.mp4", "resized-A.mp4", true, false, false,
       {}},
      {"unplayable, an earlier result beside it", ".resized-B.mp4.kx-a1b2c3.mp4", "resized-B.mp4", false, false, false,
       {"resized-B.mp4"}},
      {"playable, an earlier result beside it", ".resized-C.mp4.kx-a1b2c3.mp4", "resized-C.mp4", false, false, true,
       {"resized-C (stopped).mp4", "resized-C.mp4"}},
      {"still written by a running conversion", ".resized-D.mp4.kx-a1b2c3.mp4", "resized-D.mp4", true, true, false,
       {".resized-D.mp4.kx-a1b2c3.mp4", "resized-D.mp4"}},
      {"a hidden file of another kind", ".notes.txt", "notes.txt", false, false, false, {".notes.txt", "notes.txt"}},
  };
  for (const Case& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path folder = dir / row.outputName;
    fs::create_directories(folder);
    const fs::path work = folder / row.workName;
    const fs::path output = folder / row.outputName;
    {
      std::ofstream(work, std::ios::binary) << (row.plays ? contentOf(kxtest::samplePath("clip.mp4")) : cutMp4);
    }
    if (row.outputIsTheWorkFile) fs::create_hard_link(work, output);
    else std::ofstream(output, std::ios::binary) << "an earlier result";
    const int held = open(work.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    if (row.locked) {
      ASSERT_EQ(flock(held, LOCK_EX), 0);
    }
    const auto tidy = kxtest::runTool(tidyCommand(folder));
    close(held);
    EXPECT_EQ(tidy.exitCode, 0) << tidy.output;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, row.left) << tidy.output;
    if (!row.outputIsTheWorkFile && fs::exists(output) && row.outputName[0] == 'r') {
      EXPECT_EQ(contentOf(output), "an earlier result");
    }
  }
}

// ---- a source cut short --------------------------------------------------------

TEST(SourceCutShort, TheEarlierResultStaysAndTheRunFails) {
  const kxtest::BusyLoops busy;
  struct Case {
    const char* name;
    fs::path (*source)();
  };
  const std::vector<Case> rows = {
      {"small clip",
       [] {
         return kxtest::makeVideo(kxtest::freshDir("cut small") / "whole.mp4",
                                  {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=10", "-f", "lavfi",
                                   "-i", "sine=duration=10", "-c:v", "libx264", "-preset", "veryfast", "-c:a", "aac",
                                   "-shortest", "-movflags", "+faststart"});
       }},
      {"real size",
       [] { return kxtest::makeRealSizeMp4(kxtest::freshDir("cut real") / "whole.mp4", 8, true); }},
  };
  for (const Case& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path whole = row.source();
    const fs::path dir = kxtest::freshDir(std::string("cut-short-") + (row.name[0] == 's' ? "small" : "real"));
    // A copy whose second half is gone, as a pulled drive leaves it; its
    // index, at the start, still tells the whole length.
    const fs::path cut = dir / "Trip.mp4";
    fs::copy_file(whole, cut);
    fs::resize_file(cut, fs::file_size(whole) * 55 / 100);
    const auto [command, output] = windowCommand('A', cut, dir, "Trip.mp4", 320, 240);
    fs::copy_file(kxtest::samplePath("clip.mp4"), output);
    const std::string earlier = contentOf(output);

    const auto run = kxtest::runTool(command);
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(kx::protocol::kSourceCutShort), std::string::npos) << run.output;
    EXPECT_TRUE(contentOf(output) == earlier) << "the earlier result was replaced by a short one";
    EXPECT_TRUE(fs::exists(dir / "resized-Trip (stopped).mp4")) << run.output;
    EXPECT_EQ(hiddenNamesIn(dir), std::vector<std::string>{});
  }
}

// ---- a reader that does not read -----------------------------------------------

// The tool's standard error is a pipe already full: a tool that writes its
// lines blocking would sit in write() and never see its stop.
TEST(UnreadOutput, AFullPipeNeverHoldsTheToolFromItsStop) {
  const fs::path dir = kxtest::freshDir("unread");
  const fs::path output = dir / "resized-Unread.mp4";
  const Args command{kxtest::privateToolCopy().string(), "-re", "-i", kxtest::samplePath("clip.mp4").string(), "-sameq",
                     "-s", "96x72", "-y", output.string()};
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  fcntl(ends[1], F_SETPIPE_SZ, 4096);
  const std::string filler(static_cast<std::size_t>(fcntl(ends[1], F_GETPIPE_SZ)), 'x');
  ASSERT_EQ(write(ends[1], filler.data(), filler.size()), static_cast<ssize_t>(filler.size()));
  const pid_t tool = fork();
  if (tool == 0) {
    dup2(ends[1], 1);
    dup2(ends[1], 2);
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(ends[1]);
  ASSERT_GT(tool, 0);
  // Stopped once FFmpeg has written a part of the file.
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (kxtest::sizeOf(output) < 4096 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  kill(tool, SIGTERM);
  const int status = endOf(tool, kStopWait);
  close(ends[0]);
  ASSERT_NE(status, -1) << "the tool never handled its stop";
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_TRUE(kxtest::decodesCleanly(output));
}

// ---- a name swapped in the output folder ---------------------------------------

// Another user who can write the output folder renames a link over the work
// file between its making and FFmpeg's start (the input is a pipe here, so
// FFmpeg waits on it while the link is planted): FFmpeg still writes the file
// that was made for it, and the file the link names stays as it was.
TEST(SharedFolder, ALinkRenamedOverTheWorkFileNeverRedirectsTheWrites) {
  const fs::path dir = kxtest::freshDir("swapped");
  const fs::path source = kxtest::makeVideo(kxtest::freshDir("ts") / "clip.ts",
                                            {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2", "-c:v",
                                             "mpeg2video", "-f", "mpegts"});
  const fs::path victim = dir / "notes.txt";
  std::ofstream(victim) << "another user's notes\n";
  const fs::path fifo = dir / "feed.ts";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path output = dir / "resized-Feed.avi";
  int fd = -1;
  const pid_t tool = kxtest::startTool({kxtest::privateToolCopy().string(), "-i", fifo.string(), "-s", "96x72",
                                        "-vcodec", "wmv2", "-y", output.string()},
                                       fd);
  ASSERT_GT(tool, 0);
  std::vector<std::string> hidden;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while ((hidden = hiddenNamesIn(dir)).empty() && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(hidden.size(), 1u);
  const fs::path planted = dir / "planted";
  fs::create_symlink(victim, planted);
  fs::rename(planted, dir / hidden.front());
  // Now FFmpeg may open its input and then its output.
  {
    std::ofstream feed(fifo, std::ios::binary);
    feed << contentOf(source);
  }
  kxtest::readUntilProgress(fd, 1e9);
  close(fd);
  endOf(tool, kStopWait);
  EXPECT_EQ(contentOf(victim), "another user's notes\n");
}

}  // namespace
