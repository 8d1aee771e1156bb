// SPDX-License-Identifier: GPL-3.0-or-later
// Fitting a conversion in a size: the pass commands and progress spans as
// plain functions, then the installed tool on real sources of every kind it
// meets, each result checked against its limit, its frame size and length, and
// a clean decode; and what a stop in either pass leaves behind.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/number_text.h"
#include "common/tool_protocol.h"
#include "media_fixtures.h"
#include "mediatool/fit_run.h"
#include "mediatool/legacy_request.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using kx::media::ProgressSpan;

constexpr std::int64_t kMegabyte = 1'000'000;

// ---- the pass commands ---------------------------------------------------------

TEST(FitPasses, TheLimitOptionIsReadAndKeptOutOfFfmpegsArguments) {
  const auto request = kx::media::parseLegacyArgs({"-i", "in.mp4", "-s", "640x360", "-y",
                                                   std::string(kx::protocol::kFitBytesOption), "25000000", "out.mp4"});
  EXPECT_EQ(request.fitBytes, "25000000");
  EXPECT_EQ(request.output, "out.mp4");
  EXPECT_TRUE(request.passThrough.empty());
}

TEST(FitPasses, TheFirstPassMeasuresOnlyAndTheSecondWrites) {
  const Args second = {"ffmpeg", "-i", "in.mp4", "-c:v", "libx264", "-b:v", "900000", "-c:a", "aac", "/w/.out.mp4"};
  const Args first = kx::media::firstPassArguments(second, "/tmp/kx-passes-1/pass", "/tmp/kx-passes-1/discard.mp4");
  EXPECT_EQ(first, (Args{"ffmpeg", "-i", "in.mp4", "-c:v", "libx264", "-b:v", "900000", "-c:a", "aac", "-pass", "1",
                         "-passlogfile", "/tmp/kx-passes-1/pass", "-an", "/tmp/kx-passes-1/discard.mp4"}));
  // The discarding name keeps the output's extension, so FFmpeg picks the same muxer.
  EXPECT_EQ(kx::media::discardName("/tmp/kx-passes-1", "/proc/self/fd/5/.out.mp4.kx-a1.avi"),
            "/tmp/kx-passes-1/discard.avi");
  EXPECT_EQ(kx::media::discardName("/tmp/kx-passes-1", "/w.d/out"), "/tmp/kx-passes-1/discard");
  EXPECT_EQ(kx::media::secondPassArguments(second, "/tmp/kx-passes-1/pass"),
            (Args{"ffmpeg", "-i", "in.mp4", "-c:v", "libx264", "-b:v", "900000", "-c:a", "aac", "-pass", "2",
                  "-passlogfile", "/tmp/kx-passes-1/pass", "/w/.out.mp4"}));
}

// Only the rate control changes: the codecs, sizes and other options stay.
TEST(FitPasses, TheRateControlReplacesQualityOptionsAndNothingElse) {
  auto request = kx::media::parseLegacyArgs({"-i", "in.mp4", "-sameq", "-s", "640x360", "-vcodec", "wmv2",
                                             "-deinterlace", "-qscale", "3", "-ar", "44100", "-ac", "2", "-y",
                                             "-fit_bytes", "8000000", "out.avi"});
  kx::fit::FitPlan plan;
  plan.videoBitRate = 812345.6;
  plan.audioBitRate = 128000;
  const auto fitted = kx::media::fittedRequest(request, plan);
  EXPECT_FALSE(fitted.sameQuality);
  EXPECT_EQ(fitted.quantiser, "");
  EXPECT_EQ(fitted.videoBitrate, "812346");
  EXPECT_EQ(fitted.audioBitrate, "128000");
  EXPECT_EQ(fitted.fitBytes, "");
  EXPECT_EQ(fitted.videoCodec, "wmv2");
  EXPECT_TRUE(fitted.deinterlace);
  EXPECT_EQ(fitted.size, "640x360");
  EXPECT_EQ(fitted.audioRate, "44100");
  request.audioBitrate = "96k";  // a rate of the request's own stays
  EXPECT_EQ(kx::media::fittedRequest(request, plan).audioBitrate, "96k");
}

struct SpanRow {
  const char* name;
  const char* line;
  ProgressSpan span;
  const char* expected;
};

TEST(FitPasses, ProgressOfEachPassIsMovedIntoItsSpan) {
  const SpanRow rows[] = {
      {"first_pass_quarter", "frame=  250 fps= 50 q=2.0 size=       0kB time=10.00 bitrate=N/A\n", {0, 0.25},
       "frame=  250 fps= 50 q=2.0 size=       0kB time=2.50 bitrate=N/A\n"},
      {"second_pass_after_it", "frame=  250 fps= 50 q=2.0 size=    1024kB time=10.00 bitrate=838.9kbits/s\n",
       {5, 0.75}, "frame=  250 fps= 50 q=2.0 size=    1024kB time=12.50 bitrate=838.9kbits/s\n"},
      {"repeat_moves_on_from_where_it_is", "frame=  250 time=10.00 bitrate=N/A\n", {19, 0.03},
       "frame=  250 time=19.30 bitrate=N/A\n"},
      {"no_time_passes_unchanged", "Some note of FFmpeg's\n", {5, 0.5}, "Some note of FFmpeg's\n"},
  };
  for (const auto& row : rows) EXPECT_EQ(kx::media::spanProgressLine(row.line, row.span), row.expected) << row.name;
}

TEST(FitPasses, WhatThePlanKnowsOfTheSource) {
  kx::media::MediaInfo info;
  info.duration = "12.480000";
  kx::media::StreamInfo video;
  video.type = "video";
  video.width = 1920;
  video.height = 1080;
  video.rotation = 90;
  video.frameRate = "30000/1001";
  kx::media::StreamInfo audio;
  audio.type = "audio";
  audio.channels = 6;
  info.streams = {video, audio};

  auto request = kx::media::parseLegacyArgs({"-i", "in.mp4", "-y", "out.mp4"});
  auto source = kx::media::fitSourceOf(request, info);
  EXPECT_DOUBLE_EQ(source.seconds, 12.48);
  EXPECT_EQ(source.width, 1080);  // shown upright
  EXPECT_EQ(source.height, 1920);
  EXPECT_NEAR(source.frameRate, 29.97, 0.01);
  EXPECT_EQ(source.audioChannels, 6);

  request = kx::media::parseLegacyArgs(
      {"-i", "in.mp4", "-s", "641x361", "-vcodec", "wmv2", "-ar", "44100", "-ac", "2", "-r", "25", "-y", "out.avi"});
  source = kx::media::fitSourceOf(request, info);
  EXPECT_EQ(source.width, 640);  // made even, as the conversion writes it
  EXPECT_EQ(source.height, 360);
  EXPECT_EQ(source.frameRate, 25);
  EXPECT_EQ(source.audioChannels, 2);
  EXPECT_EQ(kx::media::fitContainerOf(request), "avi");

  request.noAudio = true;
  EXPECT_EQ(kx::media::fitSourceOf(request, info).audioChannels, 0);
}

// ---- the passes and the size check, with FFmpeg played by the test ---------------

bool isFirstPass(const Args& argv) {
  const auto pass = std::find(argv.begin(), argv.end(), "-pass");
  return pass != argv.end() && pass + 1 != argv.end() && pass[1] == "1";
}

// Pass runs as the driver asked for them; a second pass writes the next size
// of `secondPassBytes` into its output.
struct PlayedPasses {
  std::vector<Args> runs;
  std::vector<ProgressSpan> spans;
  std::vector<std::size_t> secondPassBytes;
  int firstPassCode = 0;
  int secondPassCode = 0;

  kx::media::PassOutcome operator()(const Args& argv, const ProgressSpan& span, int fileFd) {
    runs.push_back(argv);
    spans.push_back(span);
    const bool first = isFirstPass(argv);
    if (first) return {firstPassCode, false};
    const std::size_t bytes = secondPassBytes.at(secondPasses() - 1);  // this run counted
    // As FFmpeg does: the file it is given, from its start.
    const std::string content(bytes, 'x');
    if (ftruncate(fileFd, 0) != 0 ||
        pwrite(fileFd, content.data(), content.size(), 0) != static_cast<ssize_t>(content.size()))
      return {1, false};
    return {secondPassCode, false};
  }
  std::size_t secondPasses() const {
    return static_cast<std::size_t>(std::count_if(runs.begin(), runs.end(), [](const Args& argv) {
      return !isFirstPass(argv);
    }));
  }
  double videoRateOf(std::size_t run) const {
    const auto at = std::find(runs.at(run).begin(), runs.at(run).end(), "-b:v");
    return kx::textToReal(at[1]).value_or(0);
  }
};

std::optional<kx::media::MediaInfo> tenSecondsAt640(const std::string&) {
  kx::media::MediaInfo info;
  info.duration = "10.000000";
  kx::media::StreamInfo video;
  video.type = "video";
  video.width = 640;
  video.height = 360;
  video.frameRate = "25/1";
  kx::media::StreamInfo audio;
  audio.type = "audio";
  audio.channels = 2;
  info.streams = {video, audio};
  return info;
}

struct LoopRow {
  const char* name;
  std::vector<std::size_t> secondPassBytes;  // what each encode of the second pass comes out at
  int firstPassCode, secondPassCode;
  int exitCode;
  std::size_t secondPasses;
  std::size_t placedBytes;  // 0: nothing at the output's name
};

TEST(FitLoop, AnOutputOverTheLimitIsEncodedAgainAndNeverPlaced) {
  const std::size_t limit = 2'000'000;
  const LoopRow rows[] = {
      {"under_at_once", {1'950'000}, 0, 0, 0, 1, 1'950'000},
      {"exactly_the_limit", {2'000'000}, 0, 0, 0, 1, 2'000'000},
      {"over_once_then_under", {2'100'000, 1'990'000}, 0, 0, 0, 2, 1'990'000},
      {"over_twice_then_under", {2'100'000, 2'000'001, 1'900'000}, 0, 0, 0, 3, 1'900'000},
      {"over_three_times_writes_nothing", {2'100'000, 2'050'000, 2'010'000}, 0, 0, 1, 3, 0},
      {"first_pass_fails", {}, 1, 0, 1, 0, 0},
      {"second_pass_fails", {1'000'000}, 0, 1, 1, 1, 0},
  };
  for (const LoopRow& row : rows) {
    const fs::path folder = kxtest::freshDir(std::string("fit-loop-") + row.name);
    const fs::path out = folder / "resized-clip.mp4";
    const auto request = kx::media::parseLegacyArgs(
        {"-i", "clip.mp4", "-sameq", "-s", "640x360", "-y", "-fit_bytes", std::to_string(limit), out.string()});
    PlayedPasses played;
    played.secondPassBytes = row.secondPassBytes;
    played.firstPassCode = row.firstPassCode;
    played.secondPassCode = row.secondPassCode;
    const int code = kx::media::runFittedConversion(
        request, tenSecondsAt640,
        [&](const Args& argv, const ProgressSpan& span, int fileFd) { return played(argv, span, fileFd); },
        [](int, const std::string&) { return true; });
    EXPECT_EQ(code, row.exitCode) << row.name;
    EXPECT_EQ(played.secondPasses(), row.secondPasses) << row.name;
    if (row.placedBytes > 0) {
      EXPECT_EQ(kxtest::sizeOf(out), row.placedBytes) << row.name;
      EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << row.name;
    } else {
      EXPECT_TRUE(fs::is_empty(folder)) << row.name << ": something was left";
    }
    // Each encode again asks for less than the one before.
    for (std::size_t run = 2; run < played.runs.size(); ++run)
      EXPECT_LT(played.videoRateOf(run), played.videoRateOf(run - 1)) << row.name << " run " << run;
    // The first pass reports the first part of the length, the second the
    // rest up to short of the end; each repeat moves on from where the one
    // before left the bar, and none reaches what the window shows as 100 %.
    const auto endOf = [](const ProgressSpan& span) { return span.start + 10 * span.scale; };
    if (!played.spans.empty()) {
      EXPECT_EQ(played.spans[0].start, 0) << row.name;
    }
    if (played.spans.size() > 1) {
      EXPECT_DOUBLE_EQ(played.spans[1].start, endOf(played.spans[0])) << row.name;
      EXPECT_GT(played.spans[1].scale, 0) << row.name;
    }
    for (std::size_t run = 2; run < played.spans.size(); ++run) {
      EXPECT_DOUBLE_EQ(played.spans[run].start, endOf(played.spans[run - 1])) << row.name << " run " << run;
      EXPECT_GE(endOf(played.spans[run]) - played.spans[run].start, 0.05) << row.name << " run " << run
                                                                          << ": the bar stands still";
    }
    if (!played.spans.empty()) {
      EXPECT_LT(endOf(played.spans.back()), 9.95) << row.name << ": the bar shows the end before the file is placed";
    }
  }
}

// ---- real sources --------------------------------------------------------------

// Two processes that keep both cores busy while a real-size case runs, so that
// a plan that holds only on an idle machine shows.
class BusyLoops {
 public:
  BusyLoops() {
    for (pid_t& pid : pids_) {
      pid = fork();
      if (pid == 0) {
        volatile unsigned long spin = 0;
        for (;;) {
          const unsigned long next = spin + 1;
          spin = next;
        }
      }
    }
  }
  ~BusyLoops() {
    for (pid_t pid : pids_) {
      if (pid <= 0) continue;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  BusyLoops(const BusyLoops&) = delete;
  BusyLoops& operator=(const BusyLoops&) = delete;

 private:
  pid_t pids_[2] = {-1, -1};
};

const fs::path& sourcesDir() {
  static const fs::path dir = kxtest::freshDir("fit-sources");
  return dir;
}

// The sources, by kind; a few seconds each, so that the table runs on two cores.
fs::path source(const std::string& name) {
  const fs::path path = sourcesDir() / name;
  auto video = [](const std::string& filter) { return Args{"-f", "lavfi", "-i", filter}; };
  auto join = [](std::initializer_list<Args> parts) {
    Args all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  const Args stereo = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=20", "-ac", "2"};
  const Args shortest = {"-shortest"};
  if (name == "motion-1080p.mp4")  // much motion, full HD, B-frames
    return kxtest::makeVideo(path, join({video("testsrc2=size=1920x1080:rate=25:duration=4,noise=alls=12:allf=t"),
                                         stereo, {"-c:v", "libx264", "-preset", "veryfast", "-bf", "3", "-c:a", "aac"},
                                         shortest}));
  if (name == "talking-head.mp4")  // a still picture with one small moving part
    return kxtest::makeVideo(
        path, join({video("smptehdbars=size=1280x720:rate=25:duration=8[bg];testsrc2=size=160x160:rate=25[face];"
                          "[bg][face]overlay=x=560+20*sin(t):y=280"),
                    stereo, {"-c:v", "libx264", "-preset", "veryfast", "-c:a", "aac"}, shortest}));
  if (name == "uhd.mp4")
    return kxtest::makeVideo(path, join({video("testsrc2=size=3840x2160:rate=25:duration=2"), stereo,
                                         {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}, shortest}));
  if (name == "portrait-hevc10.mp4")
    return kxtest::makeVideo(path, join({video("testsrc2=size=360x640:rate=30:duration=4"), stereo,
                                         {"-c:v", "libx265", "-preset", "ultrafast", "-pix_fmt", "yuv420p10le",
                                          "-tag:v", "hvc1", "-c:a", "aac", "-x265-params", "log-level=error"},
                                         shortest}));
  if (name == "wmv2-short.avi")  // grain the encoder drops frames for: gaps an MP4's constant rate fills
    return kxtest::makeVideo(path, join({video("testsrc2=size=640x480:rate=25:duration=1,noise=alls=8:allf=t"),
                                         {"-f", "lavfi", "-i", "anoisesrc=sample_rate=48000:duration=1", "-ac", "2"},
                                         {"-c:v", "wmv2", "-b:v", "3M", "-c:a", "wmav2", "-t", "1"}}));
  if (name == "wmv2.avi")
    return kxtest::makeVideo(path, join({video("testsrc2=size=320x240:rate=25:duration=6"), stereo,
                                         {"-c:v", "wmv2", "-c:a", "wmav2"}, shortest}));
  if (name == "mpeg2.mpg")
    return kxtest::makeVideo(path, join({video("testsrc2=size=720x576:rate=25:duration=5"), stereo,
                                         {"-c:v", "mpeg2video", "-b:v", "4M", "-c:a", "mp2"}, shortest}));
  if (name == "silent.mkv")
    return kxtest::makeVideo(path, join({video("testsrc2=size=640x360:rate=25:duration=5"),
                                         {"-c:v", "libx264", "-preset", "veryfast"}}));
  if (name == "surround.mp4")
    return kxtest::makeVideo(
        path, join({video("testsrc2=size=640x360:rate=25:duration=5"),
                    // Noise, which the encoder cannot make smaller than its rate, as music.
                    {"-f", "lavfi", "-i", "anoisesrc=color=pink:sample_rate=48000:duration=20", "-ac", "6"},
                    {"-c:v", "libx264", "-preset", "veryfast", "-c:a", "aac"}, shortest}));
  throw std::runtime_error("no source " + name);
}

// The option sets as the window writes them after the size, and the ending
// the result gets.
struct OptionSet {
  const char* name;
  Args options;
  const char* ending;
};
const OptionSet kSetA{"A", {}, ""};
const OptionSet kSetB{"B", {"-vcodec", "wmv2", "-deinterlace", "-sameq", "-ar", "44100", "-ac", "2"}, ""};
const OptionSet kSetC{"C", {"-vcodec", "wmv2", "-deinterlace", "-sameq", "-ar", "44100", "-ac", "2"}, ".avi"};
const OptionSet kSetD{"D", {"-vcodec", "wmv2", "-ar", "44100"}, ""};

struct FitRow {
  const char* name;
  const char* source;
  OptionSet set;
  int width, height;
  double megabytes;
  bool busy;  // the real-size case: two busy loops beside it
};

// The window's command line for the row: the size, the set's options, -y, the
// set's -r, the limit, the output.
Args commandFor(const FitRow& row, const fs::path& output) {
  Args argv = {kxtest::convertTool().string(), "-i", source(row.source).string(), "-sameq", "-s",
               std::to_string(row.width) + "x" + std::to_string(row.height)};
  argv.insert(argv.end(), row.set.options.begin(), row.set.options.end());
  argv.push_back("-y");
  if (std::string(row.set.name) == "D") argv.insert(argv.end(), {"-r", "25"});
  argv.insert(argv.end(), {std::string(kx::protocol::kFitBytesOption),
                           std::to_string(static_cast<std::int64_t>(row.megabytes * kMegabyte)), output.string()});
  return argv;
}

class FitTable : public testing::TestWithParam<FitRow> {
 protected:
  void SetUp() override {
    // The tool's pass logs go to a folder this test watches.
    logParent_ = kxtest::freshDir(std::string("fit-tmp-") + GetParam().name);
    outDir_ = kxtest::freshDir(std::string("fit-out-") + GetParam().name);
    setenv("TMPDIR", logParent_.c_str(), 1);
  }
  void TearDown() override { unsetenv("TMPDIR"); }
  fs::path logParent_;
  fs::path outDir_;
};

TEST_P(FitTable, NeverOverCloseUnderRightSizeAndLengthDecodes) {
  const FitRow& row = GetParam();
  const fs::path out = outDir_ / (std::string("resized-") + row.source + row.set.ending);
  const std::int64_t limit = static_cast<std::int64_t>(row.megabytes * kMegabyte);
  kxtest::ToolRun run;
  {
    std::optional<BusyLoops> busy;
    if (row.busy) busy.emplace();
    run = kxtest::runTool(commandFor(row, out));
  }
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const auto bytes = static_cast<std::int64_t>(kxtest::sizeOf(out));
  EXPECT_LE(bytes, limit) << run.output;
  EXPECT_GE(bytes, limit * 9 / 10) << run.output;
  EXPECT_EQ(kxtest::probeVideoSize(out), std::make_pair(row.width, row.height));
  EXPECT_NEAR(kxtest::probeDuration(out), kxtest::probeDuration(source(row.source)), 0.25);
  EXPECT_TRUE(kxtest::decodesCleanly(out));
  EXPECT_TRUE(fs::is_empty(logParent_)) << "the passes' logs are left behind";
  EXPECT_EQ(std::distance(fs::directory_iterator(out.parent_path()), fs::directory_iterator()), 1)
      << "a work file is left beside the result";
}

INSTANTIATE_TEST_SUITE_P(
    Sources, FitTable,
    testing::Values(FitRow{"h264_1080p_motion_A_full_hd", "motion-1080p.mp4", kSetA, 1920, 1080, 3, true},
                    FitRow{"h264_1080p_motion_C_wmv2_avi", "motion-1080p.mp4", kSetC, 640, 360, 1.5, false},
                    FitRow{"talking_head_A", "talking-head.mp4", kSetA, 640, 360, 0.8, false},
                    FitRow{"uhd_A_down_to_full_hd", "uhd.mp4", kSetA, 1920, 1080, 1.5, false},
                    FitRow{"hevc_10bit_portrait_A", "portrait-hevc10.mp4", kSetA, 360, 640, 0.6, false},
                    FitRow{"wmv2_avi_D", "wmv2.avi", kSetD, 320, 240, 0.6, false},
                    FitRow{"mpeg2_A_stays_mpeg2", "mpeg2.mpg", kSetA, 480, 384, 1, false},
                    FitRow{"mpeg2_B", "mpeg2.mpg", kSetB, 480, 384, 1, false},
                    FitRow{"silent_A", "silent.mkv", kSetA, 640, 360, 0.5, false},
                    FitRow{"surround_5_1_A", "surround.mp4", kSetA, 640, 360, 0.8, false}),
    [](const testing::TestParamInfo<FitRow>& info) { return std::string(info.param.name); });

// The first pass must see the frames the second encodes: with the null muxer
// it saw the AVI's frames as they come, while the MP4 of the second pass
// filled their gaps, and x264 stopped on its statistics file.
TEST(FitPassesSeeTheSameFrames, AnAviIntoAnMp4Finishes) {
  const fs::path folder = kxtest::freshDir("fit-same-frames");
  const fs::path out = folder / "resized-wmv2-short.avi.mp4";
  const FitRow row{"wmv2_short", "wmv2-short.avi", kSetA, 640, 360, 0.2, false};
  const auto run = kxtest::runTool(commandFor(row, out));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_LE(static_cast<std::int64_t>(kxtest::sizeOf(out)), static_cast<std::int64_t>(0.2 * kMegabyte));
  EXPECT_TRUE(kxtest::decodesCleanly(out));
}

// ---- refusals and ends ------------------------------------------------------------

struct RefusalRow {
  const char* name;
  double megabytes;
  const char* says;
};

TEST(FitRefusals, ALimitThatCannotBeMetWritesNothing) {
  const fs::path folder = kxtest::freshDir("fit-refused");
  const fs::path out = folder / "resized-silent.mkv";
  const FitRow base{"refused", "silent.mkv", kSetA, 640, 360, 0, false};
  for (const RefusalRow& row : {RefusalRow{"more_than_it_could_use", 64, "can use at most"},
                                RefusalRow{"too_small_for_the_picture", 0.01, "needs at least"}}) {
    FitRow fit = base;
    fit.megabytes = row.megabytes;
    const auto run = kxtest::runTool(commandFor(fit, out));
    EXPECT_EQ(run.exitCode, 1) << row.name;
    EXPECT_NE(run.output.find(row.says), std::string::npos) << row.name << ": " << run.output;
    EXPECT_TRUE(fs::is_empty(folder)) << row.name;
  }
}

// Reads the tool's output until a progress line's time reaches `seconds`;
// false when the tool ends first.
bool readUntilProgress(int fd, double seconds, std::string& seen) {
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) {
    seen.append(buf, static_cast<std::size_t>(n));
    for (std::size_t at = seen.rfind("time="); at != std::string::npos;) {
      const std::size_t end = seen.find(' ', at);
      if (end == std::string::npos) break;
      if (kx::textToReal(seen.substr(at + 5, end - at - 5)).value_or(0) >= seconds) return true;
      break;
    }
  }
  return false;
}

std::string contentOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct StopRow {
  const char* name;
  double stopAtSeconds;  // of the 4-second source, as the passes report it together
  bool ffmpegHangs;      // FFmpeg is held (SIGSTOP) when the stop comes: the stall rule ends it
  bool mayLeaveFile;     // a stopped file that plays is kept beside the earlier result
};

// A stop in the first pass leaves nothing: there is no file yet. A stop in the
// second keeps the part written so far if it opens, as a one-pass stop does:
// FFmpeg, stopped, finishes its file; one that hangs is killed, and its file,
// which does not open (an MP4 without its index), is removed and that is said.
// The earlier result under the output's name stays as it was in every case.
// At real size, beside two busy loops.
TEST(FitStops, AStopInEitherPassLeavesWhatAnyStopLeaves) {
  for (const StopRow& row : {StopRow{"in_the_first_pass", 0.2, false, false},
                             StopRow{"in_the_second_pass", 2.5, false, true},
                             StopRow{"in_the_second_pass_ffmpeg_hangs", 2.5, true, false}}) {
    const fs::path tmp = kxtest::freshDir(std::string("fit-stop-tmp-") + row.name);
    const fs::path folder = kxtest::freshDir(std::string("fit-stop-") + row.name);
    setenv("TMPDIR", tmp.c_str(), 1);
    const fs::path out = folder / "resized-motion-1080p.mp4";
    fs::copy_file(kxtest::samplePath("clip.mp4"), out);
    const std::string earlier = contentOf(out);
    const fs::path stopped = folder / "resized-motion-1080p (stopped).mp4";
    const FitRow fit{row.name, "motion-1080p.mp4", kSetA, 1920, 1080, 3, true};
    const Args argv = commandFor(fit, out);
    BusyLoops busy;
    int fd = -1;
    const pid_t tool = kxtest::startTool(argv, fd);
    ASSERT_GT(tool, 0);
    std::string seen;
    const bool reached = readUntilProgress(fd, row.stopAtSeconds, seen);
    std::vector<pid_t> held;
    if (row.ffmpegHangs)
      for (const pid_t child : kxtest::childrenOf(tool))
        if (kxtest::isRunning(child) && kill(child, SIGSTOP) == 0) held.push_back(child);
    kill(tool, SIGTERM);
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) seen.append(buf, static_cast<std::size_t>(n));
    close(fd);
    int status = 0;
    waitpid(tool, &status, 0);
    unsetenv("TMPDIR");
    ASSERT_TRUE(reached) << row.name << ": the run ended before the stop\n" << seen;
    if (row.ffmpegHangs) {
      ASSERT_FALSE(held.empty()) << row.name << ": no FFmpeg to hold";
    }
    EXPECT_TRUE(fs::is_empty(tmp)) << row.name << ": the passes' logs are left behind";
    EXPECT_TRUE(contentOf(out) == earlier) << row.name << ": the earlier result was touched";
    const auto entries = std::distance(fs::directory_iterator(folder), fs::directory_iterator());
    if (row.mayLeaveFile && fs::exists(stopped)) {
      EXPECT_TRUE(kxtest::decodesCleanly(stopped)) << row.name;
      EXPECT_EQ(entries, 2) << row.name;
    } else {
      EXPECT_EQ(entries, 1) << row.name << ": beside the earlier result, something was left\n" << seen;
    }
    if (row.ffmpegHangs || (row.mayLeaveFile && !fs::exists(stopped))) {
      EXPECT_NE(seen.find(kx::protocol::kStoppedFileRemoved), std::string::npos) << row.name << "\n" << seen;
    }
  }
}

}  // namespace
