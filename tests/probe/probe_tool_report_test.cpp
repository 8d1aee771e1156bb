// SPDX-License-Identifier: GPL-3.0-or-later
// The probe examination over the real report of the built media tool, for
// small generated videos of the kinds users pick.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/tool_paths.h"
#include "probe/probe_output.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// The probe tool as the build lays it out under the test's app folder.
fs::path probeTool() { return kx::tools::probePath(kxtest::appDir().string()); }

// lavfi input options for a test picture of the given size at 25 frames per second, lasting the
// given seconds.
std::vector<std::string> source(const std::string& size, const std::string& seconds) {
  return {"-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=25:duration=" + seconds};
}

// Adds a second lavfi input, a sine tone of the same length, so the file gets an audio stream.
std::vector<std::string> withTone(std::vector<std::string> args, const std::string& seconds) {
  const std::vector<std::string> tone = {"-f", "lavfi", "-i", "sine=duration=" + seconds};
  args.insert(args.end(), tone.begin(), tone.end());
  return args;
}

// Joins two argument lists, so the rows can add codec options to the inputs.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct VideoRow {
  const char* name;
  const char* file;
  std::vector<std::string> ffmpegArgs;
  std::int32_t seconds;
  const char* widthText;
  std::int16_t height;
  bool flv;
};

// SetUp asserts that the tool exists, so a missing build shows the expected path instead of a
// confusing empty report.
class ToolReport : public testing::TestWithParam<VideoRow> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(probeTool())) << "the build lays the media tool out at " << probeTool();
  }
};

// The tool's whole output is examined as one chunk; every row must stop at SizeTaken with a
// numeric width.
TEST_P(ToolReport, YieldsTheVideosSizeAndDuration) {
  const VideoRow& row = GetParam();
  const fs::path video = kxtest::makeVideo(kxtest::freshDir(row.name) / row.file, row.ffmpegArgs);
  const auto report = kxtest::runCommand({probeTool().string(), "-i", video.string()});
  const auto found = kx::examineProbeChunk(report.output);
  EXPECT_EQ(found.stop, kx::ProbeStop::SizeTaken) << report.output;
  EXPECT_EQ(found.durationSeconds, row.seconds) << report.output;
  EXPECT_EQ(found.widthText, row.widthText) << report.output;
  EXPECT_EQ(found.height, row.height) << report.output;
  EXPECT_TRUE(found.widthNumeric) << report.output;
  EXPECT_EQ(found.flv, row.flv) << report.output;
}

// libx264 at the ultrafast preset, with yuv420p pixels.
const std::vector<std::string> x264 = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};

// Each row's duration is the whole seconds of its source; -shortest stops the mp4 at the shorter
// stream. The FLV row uses 22050 Hz audio. The 161 x 97 row uses yuv444p, because libx264 with
// yuv420p needs even sides.
INSTANTIATE_TEST_SUITE_P(
    Videos, ToolReport,
    testing::Values(
        VideoRow{"mp4_h264_aac", "clip.mp4",
                 withTone(source("320x240", "3"), "3") + x264 + std::vector<std::string>{"-shortest"},
                 3, "320", 240, false},
        VideoRow{"mkv_h264", "clip.mkv", withTone(source("176x144", "2"), "2") + x264, 2, "176", 144,
                 false},
        VideoRow{"webm_vp8", "clip.webm",
                 source("160x120", "2") + std::vector<std::string>{"-c:v", "libvpx", "-deadline", "realtime"},
                 2, "160", 120, false},
        VideoRow{"avi_mpeg4_mp3", "clip.avi",
                 withTone(source("352x288", "2"), "2") + std::vector<std::string>{"-c:v", "mpeg4", "-c:a", "libmp3lame"},
                 2, "352", 288, false},
        VideoRow{"flv_sets_the_flv_flag", "clip.flv",
                 withTone(source("176x144", "2"), "2") + std::vector<std::string>{"-c:v", "flv1", "-ar", "22050"},
                 2, "176", 144, true},
        VideoRow{"no_audio", "silent.mp4", source("192x108", "2") + x264, 2, "192", 108, false},
        VideoRow{"odd_size", "odd.mkv",
                 source("161x97", "2") + std::vector<std::string>{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv444p"},
                 2, "161", 97, false},
        VideoRow{"four_digit_width", "wide.mp4", source("1280x72", "1") + x264, 1, "1280", 72, false}),
    [](const testing::TestParamInfo<VideoRow>& info) { return std::string(info.param.name); });

class ToolReportOther : public ToolReport {};

// A 160 x 96 stream is copied with rotate=90 metadata, and the report is expected to give the
// turned size 96 x 160, which is what the grab writes.
TEST_F(ToolReportOther, RotatedVideoReportsTheShownSizeThatTheGrabWrites) {
  const fs::path dir = kxtest::freshDir("rotated");
  const fs::path plain = kxtest::makeVideo(dir / "plain.mp4", source("160x96", "2") + x264);
  const fs::path rotated = kxtest::makeVideo(
      dir / "rotated.mp4", {"-i", plain.string(), "-c", "copy", "-metadata:s:v:0", "rotate=90"});
  const auto found =
      kx::examineProbeChunk(kxtest::runCommand({probeTool().string(), "-i", rotated.string()}).output);
  ASSERT_EQ(found.stop, kx::ProbeStop::SizeTaken);
  EXPECT_EQ(found.widthText, "96");
  EXPECT_EQ(found.height, 160);
}

// An AAC-only file stops at NoVideo, but its 3-second duration is still taken.
TEST_F(ToolReportOther, AudioOnlyGivesTheDurationAndNoSize) {
  const fs::path audio = kxtest::makeVideo(kxtest::freshDir("audio") / "tone.m4a",
                                           {"-f", "lavfi", "-i", "sine=duration=3", "-c:a", "aac"});
  const auto found =
      kx::examineProbeChunk(kxtest::runCommand({probeTool().string(), "-i", audio.string()}).output);
  EXPECT_EQ(found.stop, kx::ProbeStop::NoVideo);
  EXPECT_EQ(found.durationSeconds, 3);
}

// A text file named .mp4 sets the unknownFormat flag and stops at UnknownFormat.
TEST_F(ToolReportOther, UnreadableFileReportsUnknownFormat) {
  const fs::path junk = kxtest::freshDir("junk") / "junk.mp4";
  { std::ofstream(junk) << "this is not a video\n"; }
  const auto found =
      kx::examineProbeChunk(kxtest::runCommand({probeTool().string(), "-i", junk.string()}).output);
  EXPECT_TRUE(found.unknownFormat);
  EXPECT_EQ(found.stop, kx::ProbeStop::UnknownFormat);
}

}  // namespace
