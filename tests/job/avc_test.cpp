// SPDX-License-Identifier: GPL-3.0-or-later
// The job object with real children: the media tool installed as avf.dll, and
// small stand-in converters where a test needs a tool that stays silent or
// cannot start.

#include "job/avc.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <pthread.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <fstream>
#include <string>
#include <vector>

#include "platform/short_path.h"
#include "test_support.h"
#include "tool_processes.h"

namespace {

namespace fs = std::filesystem;

// The job's timer: records what the job asks of it; the test ticks it.
class DrivenTimer : public kx::PollTimer {
 public:
  void setInterval(int ms) override { interval = ms; }
  void setEnabled(bool on) override { enabled = on; }
  void setTickHandler(std::function<void()> t) override { tick = std::move(t); }

  /// Ticks (a few milliseconds apart) while the timer is enabled, at most
  /// `maxTicks` times; true when it was disabled by the job.
  bool runUntilDisabled(int maxTicks = 4000) {
    for (int i = 0; i < maxTicks && enabled; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (tick) tick();
    }
    return !enabled;
  }

  int interval = 0;
  bool enabled = false;
  std::function<void()> tick;
};

// Every event in order: "C" Converting, "done" Complete, "error:..." ErrorEvent.
struct EventLog {
  std::vector<std::string> events;
  void attach(kx::AVC& job) {
    job.Converting = [this] { events.push_back("C"); };
    job.Complete = [this] { events.push_back("done"); };
    job.ErrorEvent = [this](const std::string& m) { events.push_back("error:" + m); };
  }
  int count(const std::string& e) const { return static_cast<int>(std::count(events.begin(), events.end(), e)); }
};

// A job over an application folder, with the timer the test ticks and the log
// of what it raised.
struct WatchedJob {
  explicit WatchedJob(const fs::path& appFolder) : job(timer, appFolder.string()) { log.attach(job); }
  DrivenTimer timer;
  kx::AVC job;
  EventLog log;
};

int openDescriptorCount() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

fs::path source() {
  return kxtest::makeSimpleMp4(fs::path(std::getenv("KX_TEST_TMP")) / "sources" / "Job Source.mp4", 160, 120, 2);
}

// An application folder whose avf.dll is a stand-in converter script.
fs::path folderWithConverter(const std::string& name, const std::string& script, bool executable) {
  const fs::path dir = kxtest::freshDir(name);
  std::ofstream(dir / "avf.dll") << script;
  chmod((dir / "avf.dll").c_str(), executable ? 0755 : 0644);
  return dir;
}

TEST(AvcJob, ConvertsWithOptionsThenResetsEveryProperty) {
  const fs::path out = kxtest::freshDir("options") / "Out Small.avi";
  WatchedJob watched(kxtest::appDir());
  auto& [timer, job, log] = watched;

  job.SourceFile(source().string());
  job.DestFile(out.string());
  job.VideoSize("96x72");
  job.VideoCodec("mpeg4");
  job.VideoFrameRate("15");
  job.SameQuality(true);
  job.AudioSamples("22050");
  job.AudioChannels("1");
  job.ConvertMedia(true);

  EXPECT_EQ(job.lastCommandLine(), kx::ShortPath((kxtest::appDir() / "avf.dll").string()) + " -i \"" +
                                       source().string() +
                                       "\" -y -r 15 -s 96x72 -vcodec mpeg4 -sameq -ar 22050 -ac 1   \"" +
                                       out.string() + "\"");
  EXPECT_EQ(timer.interval, 300);
  ASSERT_TRUE(timer.enabled);
  const pid_t tool = job.processId();
  ASSERT_GT(tool, 0);
  ASSERT_TRUE(timer.runUntilDisabled());

  ASSERT_GE(log.events.size(), 2u);
  EXPECT_EQ(log.events.back(), "done");
  EXPECT_EQ(log.count("done"), 1);
  EXPECT_EQ(log.count("C"), static_cast<int>(log.events.size()) - 1);  // every other event a Converting
  EXPECT_EQ(kxtest::probeVideoSize(out), std::make_pair(96, 72));
  EXPECT_EQ(job.processId(), 0);
  // The finished tool has been reaped: it is no child of ours any more.
  EXPECT_EQ(waitpid(tool, nullptr, WNOHANG), -1);

  // Only the two file names now: nothing of the first run's options remains.
  const fs::path out2 = out.parent_path() / "second.mp4";
  job.SourceFile(source().string());
  job.DestFile(out2.string());
  job.ConvertMedia(false);
  EXPECT_EQ(job.lastCommandLine(), kx::ShortPath((kxtest::appDir() / "avf.dll").string()) + " -i \"" +
                                       source().string() + "\"   \"" + out2.string() + "\"");
  ASSERT_TRUE(timer.runUntilDisabled());
  EXPECT_EQ(log.count("done"), 2);
  EXPECT_EQ(kxtest::probeVideoSize(out2), std::make_pair(160, 120));
}

TEST(AvcJob, RefusalsComeInOrderAndKeepTheProperties) {
  const fs::path empty = kxtest::freshDir("no-converter");
  WatchedJob watched(empty);
  auto& [timer, job, log] = watched;

  job.ConvertMedia(true);
  job.DestFile("/tmp/out.avi");
  job.ConvertMedia(true);  // the source is still missing
  job.DestFile("");
  job.SourceFile("/tmp/in.mp4");
  job.ConvertMedia(true);
  job.DestFile("/tmp/out.avi");
  job.ConvertMedia(true);
  job.ConvertMedia(true);  // nothing reset by a refusal

  EXPECT_EQ(log.events, (std::vector<std::string>{
                            "error:No source filename defined", "error:No source filename defined",
                            "error:No destination filename defined", "error:Unable to locate avf.dll",
                            "error:Unable to locate avf.dll"}));
  EXPECT_FALSE(timer.enabled);
  EXPECT_EQ(job.lastCommandLine(), " -i \"/tmp/in.mp4\" -y   \"/tmp/out.avi\"");
}

TEST(AvcJob, CancelWhileRunningGivesOneMoreConvertingThenComplete) {
  const fs::path out = kxtest::freshDir("cancel") / "big.avi";
  WatchedJob watched(kxtest::appDir());
  auto& [timer, job, log] = watched;
  job.SourceFile(source().string());
  job.DestFile(out.string());
  job.VideoSize("1920x1080");  // slow enough to be caught running
  job.ConvertMedia(true);
  const pid_t tool = job.processId();
  ASSERT_GT(tool, 0);
  timer.tick();
  ASSERT_EQ(log.events, std::vector<std::string>{"C"});

  job.CancelConvert();
  // The tool is gone (a zombie until the job reaps it) before the next tick.
  ASSERT_TRUE(kxtest::waitUntil([&] { return !kxtest::isRunning(tool); }));
  timer.tick();

  EXPECT_EQ(log.events, (std::vector<std::string>{"C", "C", "done"}));
  EXPECT_FALSE(timer.enabled);
  EXPECT_EQ(waitpid(tool, nullptr, WNOHANG), -1);
}

TEST(AvcJob, PollDoesNotWaitForASilentTool) {
  const fs::path app = folderWithConverter("silent", "#!/bin/sh\nexec sleep 60\n", true);
  WatchedJob watched(app);
  auto& [timer, job, log] = watched;
  job.SourceFile("in.mp4");
  job.DestFile("out.avi");
  job.ConvertMedia(false);
  const pid_t tool = job.processId();
  ASSERT_GT(tool, 0);

  timer.tick();  // returns although the tool has written nothing
  timer.tick();
  EXPECT_EQ(log.events, (std::vector<std::string>{"C", "C"}));
  EXPECT_TRUE(timer.enabled);

  kill(tool, SIGTERM);
  ASSERT_TRUE(kxtest::waitUntil([&] { return !kxtest::isRunning(tool); }));
  timer.tick();
  EXPECT_EQ(log.events, (std::vector<std::string>{"C", "C", "C", "done"}));
}

TEST(AvcJob, SecondStartWhileRunningLetsTheFirstToolGo) {
  const fs::path app = folderWithConverter("twice", "#!/bin/sh\nexec sleep 60\n", true);
  WatchedJob watched(app);
  auto& [timer, job, log] = watched;
  job.SourceFile("in.mp4");
  job.DestFile("out.avi");
  job.ConvertMedia(true);
  const pid_t first = job.processId();
  const int withOneTool = openDescriptorCount();
  job.ConvertMedia(true);  // still running: a second tool takes over
  const pid_t second = job.processId();

  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  EXPECT_NE(first, second);
  kill(first, SIGKILL);
  // Let go of, the first tool is still reaped once it ends.
  EXPECT_TRUE(kxtest::waitUntil([&] {
    char state = 0;
    pid_t parent = 0;
    return !kxtest::processStat(first, state, parent);  // gone from the process table
  }));
  // The first pipe was closed, not leaked; the reaper's hold on the first
  // tool (its pidfd) goes once it is reaped.
  EXPECT_TRUE(kxtest::waitUntil([&] { return openDescriptorCount() == withOneTool; }))
      << openDescriptorCount() << " descriptors open, " << withOneTool << " with one tool";

  timer.tick();
  EXPECT_EQ(log.events, std::vector<std::string>{"C"});  // the second one runs on
  kill(second, SIGKILL);
  ASSERT_TRUE(kxtest::waitUntil([&] { return !kxtest::isRunning(second); }));
  timer.tick();
  EXPECT_EQ(log.events, (std::vector<std::string>{"C", "C", "done"}));
}

TEST(AvcJob, FailedStartRaisesNothingAndLeavesNoDescriptor) {
  const fs::path app = folderWithConverter("not-executable", "not a program\n", false);
  WatchedJob watched(app);
  auto& [timer, job, log] = watched;
  job.SourceFile("in.mp4");
  job.DestFile("out.avi");

  const int before = openDescriptorCount();
  job.ConvertMedia(true);
  EXPECT_EQ(openDescriptorCount(), before);
  EXPECT_TRUE(log.events.empty());
  EXPECT_FALSE(timer.enabled);
  EXPECT_EQ(job.processId(), 0);
}

TEST(AvcJob, ToolGetsOnlyNullInputAndOnePipeForBothOutputs) {
  const fs::path app = folderWithConverter("descriptors", "#!/bin/sh\nexec sleep 60\n", true);
  // A descriptor of ours without close-on-exec must not reach the tool.
  const int stray = open("/dev/zero", O_RDONLY);
  ASSERT_GE(stray, 0);
  DrivenTimer timer;
  kx::AVC job(timer, app.string());
  job.SourceFile("in.mp4");
  job.DestFile("out.avi");
  job.ConvertMedia(true);
  const pid_t tool = job.processId();
  ASSERT_GT(tool, 0);
  // Once the script has become sleep and sleep sleeps, its descriptors are the
  // ones it was given: while it starts, the C library briefly holds files of
  // its own open (the locale archive).
  ASSERT_TRUE(kxtest::waitUntil([&] {
    std::error_code ec;
    if (fs::read_symlink("/proc/" + std::to_string(tool) + "/exe", ec).filename() != "sleep") return false;
    std::ifstream call("/proc/" + std::to_string(tool) + "/syscall");
    long number = -1;
    return call >> number && (number == SYS_clock_nanosleep || number == SYS_nanosleep);
  }));

  const fs::path fds = "/proc/" + std::to_string(tool) + "/fd";
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(fds)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(fs::read_symlink(fds / "0"), "/dev/null");
  const std::string out = fs::read_symlink(fds / "1").string();
  EXPECT_EQ(out.rfind("pipe:", 0), 0u) << out;
  EXPECT_EQ(fs::read_symlink(fds / "2").string(), out);

  close(stray);
  kill(tool, SIGKILL);
  ASSERT_TRUE(kxtest::waitUntil([&] { return !kxtest::isRunning(tool); }));
  ASSERT_TRUE(timer.runUntilDisabled());
}

using kxtest::signalMask;

TEST(AvcJob, ToolStartsWithNoBlockedSignalsAndSigpipeAtDefault) {
  const fs::path app = folderWithConverter("signals", "#!/bin/sh\nexec sleep 60\n", true);
  // What a user interface may have done to its own signals.
  const auto oldPipe = signal(SIGPIPE, SIG_IGN);
  sigset_t term, oldMask;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &term, &oldMask);

  DrivenTimer timer;
  kx::AVC job(timer, app.string());
  job.SourceFile("in.mp4");
  job.DestFile("out.avi");
  job.ConvertMedia(true);
  pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
  signal(SIGPIPE, oldPipe);

  const pid_t tool = job.processId();
  ASSERT_GT(tool, 0);
  ASSERT_TRUE(kxtest::waitUntil([&] {
    std::error_code ec;
    return fs::read_symlink("/proc/" + std::to_string(tool) + "/exe", ec).filename() == "sleep";
  }));
  EXPECT_EQ(signalMask(tool, "SigBlk"), 0u);
  EXPECT_EQ(signalMask(tool, "SigIgn") & (1ull << (SIGPIPE - 1)), 0u);

  kill(tool, SIGKILL);
  ASSERT_TRUE(kxtest::waitUntil([&] { return !kxtest::isRunning(tool); }));
  ASSERT_TRUE(timer.runUntilDisabled());
}

TEST(AvcJob, DestroyedJobLeavesTheTimerHarmless) {
  DrivenTimer timer;
  {
    kx::AVC job(timer, kxtest::freshDir("gone").string());
    ASSERT_TRUE(static_cast<bool>(timer.tick));
  }
  EXPECT_FALSE(static_cast<bool>(timer.tick));
}

}  // namespace
