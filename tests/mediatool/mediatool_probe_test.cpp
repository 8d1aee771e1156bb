// SPDX-License-Identifier: GPL-3.0-or-later
// The installed tool probing real videos and grabbing frames, checked with
// Kestrelix's own way of reading the text and with ffprobe.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "common/number_text.h"
#include "common/tool_protocol.h"
#include "window_reader.h"
#include "media_fixtures.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using kxtest::runTool;

// Reads the whole file as raw bytes; a missing file yields an empty string, which the grab tests
// rely on when comparing contents.
std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool containsNoCase(std::string text, std::string word) {
  // Both arguments are copies, so lowering them in place leaves the caller's strings untouched and
  // makes the search case-blind.
  for (auto* s : {&text, &word})
    for (char& c : *s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text.find(word) != std::string::npos;
}

// HH:MM:SS.xx as seconds, by the fields Kestrelix reads.
double secondsOf(const std::string& durationText) {
  // Only the fixed form HH:MM:SS.xx is accepted. For example, "00:01:15.04" gives h=0, m=1 and s
  // from substr(6,5)="15.04", so 0*3600 + 1*60 + 15.04 = 75.04.
  if (durationText.size() != 11) return -1;
  const auto h = kx::textToInt16(durationText.substr(0, 2));
  const auto m = kx::textToInt16(durationText.substr(3, 2));
  const auto s = kx::textToReal(durationText.substr(6, 5));
  // Any field that fails to parse yields -1, which cannot be near a real duration, so the
  // EXPECT_NEAR below fails.
  if (!h || !m || !s) return -1;
  return *h * 3600 + *m * 60 + *s;
}

TEST(Probe, EverySampleReportsItsDisplayedSizeAndDurationAsKestrelixReadsThem) {
  for (const auto& sample : kxtest::sampleVideos()) {
    const fs::path video = kxtest::samplePath(sample.name);
    const auto run = runTool({kxtest::probeTool().string(), "-i", video.string()});
    SCOPED_TRACE(std::string(sample.name) + "\n" + run.output);
    // The probe is run with only an input, so it ends with 1 even when the report is good.
    EXPECT_EQ(run.exitCode, 1) << "an FFmpeg given no output file ends with 1";
    // The report must fit in one read chunk and come whole in the first read, because the reader
    // takes a single chunk.
    EXPECT_LT(run.output.size(), kx::protocol::kReadChunk);
    EXPECT_EQ(run.firstRead, run.output) << "the report must arrive as one chunk";
    EXPECT_FALSE(containsNoCase(run.output, "unknown format"));
    EXPECT_EQ(containsNoCase(run.output, "flv"), sample.isFlv);
    // The report names the input as 'input' rather than the real path, which
    // ReportsNameTheContainerAndTheStreams checks word for word.
    EXPECT_EQ(run.output.find(video.string()), std::string::npos) << "the path is not echoed";

    const auto duration = kxtest::readDurationText(run.output);
    ASSERT_TRUE(duration);
    // The duration text carries hundredths, so rounding alone can move it by 0.005 from ffprobe's
    // value; 0.006 leaves a little slack.
    EXPECT_NEAR(secondsOf(*duration), kxtest::probeDuration(video), 0.006);

    const auto size = kxtest::readFrameSize(run.output);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, sample.width);
    EXPECT_EQ(size->height, sample.height);
    EXPECT_NE(run.output.find("At least one output file must be specified"), std::string::npos);
  }
}

TEST(Probe, TheRotatedSampleCarriesItsRotation) {
  // Without this the rotated row above would prove nothing.
  const auto r = kxtest::runCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                     "stream_side_data=rotation", "-of", "csv=p=0",
                                     kxtest::samplePath("rotated.mp4").string()});
  // Any "90" in ffprobe's rotation output is taken as proof that the sample really is rotated.
  EXPECT_NE(r.output.find("90"), std::string::npos) << r.output;
}

TEST(Probe, ReportsNameTheContainerAndTheStreams) {
  const auto run = runTool({kxtest::probeTool().string(), "-i", kxtest::samplePath("clip.flv").string()});
  EXPECT_NE(run.output.find("Input #0, flv, from 'input':"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Stream #0.1: Video: flv1, yuv420p,  160x120, 25 fps, 25 tbr"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("Stream #0.0: Audio: mp3, 44100 Hz, mono"), std::string::npos) << run.output;
}

TEST(Probe, UnreadableInputsSayUnknownFormat) {
  const fs::path dir = kxtest::freshDir("unreadable");
  {
    std::ofstream junk(dir / "junk.mp4", std::ios::binary);
    // Writes 5000 bytes from a fixed arithmetic sequence, so the file is not empty yet has no
    // media header.
    for (int i = 0; i < 5000; ++i) junk.put(static_cast<char>((i * 7919 + 13) % 251));
    std::ofstream empty(dir / "empty.mp4");
  }
  const struct {
    const char* name;
    fs::path path;
  } rows[] = {
      {"junk bytes", dir / "junk.mp4"},
      {"empty file", dir / "empty.mp4"},
      {"missing file", dir / "missing.mp4"},
      {"a folder", dir},
      {"no path at all (ShortPath found nothing)", ""},
  };
  // Every unreadable case must give the same result: the unknown-format text, no duration that can
  // be read, and exit code 1.
  for (const auto& row : rows) {
    const auto run = runTool({kxtest::probeTool().string(), "-i", row.path.string()});
    EXPECT_NE(run.output.find(kx::protocol::kUnknownFormat), std::string::npos) << row.name << ": " << run.output;
    EXPECT_EQ(kxtest::readDurationText(run.output), std::nullopt) << row.name;
    EXPECT_EQ(run.exitCode, 1) << row.name;
  }
}

// ---- frame grab ---------------------------------------------------------------

std::vector<std::string> grabCommand(int second, const fs::path& video, const fs::path& frame) {
  // -ss comes before -i, so the seek happens on the input. -an drops audio, and one frame is
  // written as mjpeg to the given path.
  return {kxtest::convertTool().string(), "-ss", std::to_string(second), "-i", video.string(), "-y", "-an",
          "-vframes", "1", "-f", "mjpeg", frame.string()};
}

TEST(Grab, WritesTheFrameAsAJpegAtTheDisplayedSize) {
  const fs::path tempf = kxtest::freshDir("grab");
  const fs::path frame = tempf / "tempfr.jpg";
  const struct {
    const char* sample;
    int second, width, height;
  } rows[] = {{"clip.mp4", 1, 160, 120}, {"rotated.mp4", 1, 120, 160}, {"clip.wmv", 0, 160, 120}, {"odd.mkv", 1, 161, 121}};
  // The rotated sample must come out as 120x160, its displayed size, and odd.mkv keeps its odd
  // 161x121.
  for (const auto& row : rows) {
    const auto run = runTool(grabCommand(row.second, kxtest::samplePath(row.sample), frame));
    EXPECT_EQ(run.exitCode, 0) << row.sample << ": " << run.output;
    const std::string bytes = fileBytes(frame);
    ASSERT_GT(bytes.size(), 2u) << row.sample;
    // Every JPEG starts with the bytes FF D8, so this checks that the output really is a JPEG.
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8") << row.sample;
    EXPECT_EQ(kxtest::probeVideoSize(frame), std::make_pair(row.width, row.height)) << row.sample;
  }
  // Exactly one entry must remain, so no temporary from the four grabs is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(tempf), fs::directory_iterator{}), 1)
      << "nothing but the frame file stays in the folder";
}

TEST(Grab, AFailedGrabLeavesThePreviousFrameAsItWas) {
  const fs::path tempf = kxtest::freshDir("grab-fails");
  const fs::path frame = tempf / "tempfr.jpg";
  const fs::path video = kxtest::samplePath("clip.mp4");
  // A good first grab sets the baseline bytes that each failed grab below must leave unchanged.
  ASSERT_EQ(runTool(grabCommand(1, video, frame)).exitCode, 0);
  const std::string before = fileBytes(frame);
  ASSERT_FALSE(before.empty());

  const struct {
    const char* name;
    std::vector<std::string> command;
  } rows[] = {
      {"a second past the end", grabCommand(75, video, frame)},
      {"a missing video", grabCommand(1, tempf / "missing.mp4", frame)},
      {"no -y over an existing frame",
       {kxtest::convertTool().string(), "-ss", "1", "-i", video.string(), "-an", "-vframes", "1", "-f", "mjpeg",
        frame.string()}},
  };
  for (const auto& row : rows) {
    const auto run = runTool(row.command);
    EXPECT_NE(run.exitCode, 0) << row.name << ": " << run.output;
    EXPECT_EQ(fileBytes(frame), before) << row.name;
  }
  // The failed grabs must not leave any temporary beside the frame.
  EXPECT_EQ(std::distance(fs::directory_iterator(tempf), fs::directory_iterator{}), 1);
}

TEST(Grab, DifferentSecondsGiveDifferentFrames) {
  const fs::path frame = kxtest::freshDir("grab-seek") / "tempfr.jpg";
  const fs::path video = kxtest::samplePath("clip.mp4");
  ASSERT_EQ(runTool(grabCommand(0, video, frame)).exitCode, 0);
  const std::string first = fileBytes(frame);
  ASSERT_EQ(runTool(grabCommand(1, video, frame)).exitCode, 0);
  // Seconds 0 and 1 must produce different bytes, which shows the seek reached a later frame
  // instead of always taking the first.
  EXPECT_NE(fileBytes(frame), first) << "the seek must reach the frame at the second asked for";
}

}  // namespace
