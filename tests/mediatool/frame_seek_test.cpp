// SPDX-License-Identifier: GPL-3.0-or-later
// The frame at a whole second, in every container: the pixels the media tool
// reads straight from the file against the frame FFmpeg itself decodes there.

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/md5.h>
}

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "media_fixtures.h"
#include "mediatool/video_frames.h"
#include "mediatool/window_grab.h"
#include "seek_clips.h"
#include "test_support.h"

namespace {
namespace fs = std::filesystem;
using kx::media::PastEnd;
using kx::media::VideoFrames;

std::string md5Of(const std::string& bytes) {
  std::uint8_t sum[16];
  av_md5_sum(sum, reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
  char hex[33];
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", sum[i]);
  return hex;
}

std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::unique_ptr<VideoFrames> openClip(const fs::path& path) {
  std::string error;
  auto video = VideoFrames::open(path.string(), error);
  EXPECT_TRUE(video) << path << ": " << error;
  return video;
}

// Keyframes lie at 0, 2.5, 5, 7.5 and 10 s; the last frame at 11.97 s.
struct Position {
  const char* name;
  int second;
};
constexpr Position kPositions[] = {
    {"the start", 0},
    {"the middle, inside a group of pictures", 6},
    {"a second just before a keyframe", 7},
    {"the last second", kxtest::kSeekClipSeconds - 1},
    {"past the end: the last frame", kxtest::kSeekClipSeconds},
};

TEST(FrameSeek, TheFrameAtEachSecondIsTheFirstFrameAtOrAfterIt) {
  for (const char* container : {"seek.mp4", "seek.mov", "seek.mkv", "seek.ts", "seek.webm", "seek.avi", "seek.mpg"}) {
    const fs::path clip = kxtest::seekClip(container);
    const auto reference = kxtest::decodedFrames(clip);
    ASSERT_GT(reference.size(), 300u) << container;
    const bool indexed = std::string(container) == "seek.mp4" || std::string(container) == "seek.mkv";
    // One reader for the whole row, as the warm grabber keeps it: each
    // second after another, then the same seconds again backwards.
    const auto video = openClip(clip);
    ASSERT_TRUE(video);
    for (const bool backwards : {false, true}) {
      for (std::size_t i = 0; i < std::size(kPositions); ++i) {
        const Position& at = kPositions[backwards ? std::size(kPositions) - 1 - i : i];
        const auto frame = video->exactFrame(at.second, PastEnd::LastFrame);
        ASSERT_TRUE(frame) << container << ", " << at.name;
        const std::string got = md5Of(kx::media::rawPicture(*frame));
        EXPECT_EQ(got, kxtest::firstFrameFrom(reference, at.second)) << container << ", " << at.name;
        // Where FFmpeg's own seek is right, the two agree.
        if (indexed && at.second < kxtest::kSeekClipSeconds) {
          EXPECT_EQ(got, kxtest::seekFrameMd5(clip, at.second).value_or("none")) << container << ", " << at.name;
        }
      }
    }
  }
}

TEST(FrameSeek, PastTheEndGivesNothingWhenAskedSo) {
  const auto video = openClip(kxtest::seekClip("seek.ts"));
  ASSERT_TRUE(video);
  EXPECT_FALSE(video->exactFrame(kxtest::kSeekClipSeconds + 5, PastEnd::NoFrame));
  EXPECT_TRUE(video->exactFrame(kxtest::kSeekClipSeconds + 5, PastEnd::LastFrame));
}

TEST(FrameSeek, TheKeyframeBeforeASecondIsAtOrBeforeIt) {
  for (const char* container : {"seek.mp4", "seek.ts", "seek.mpg"}) {
    const fs::path clip = kxtest::seekClip(container);
    const auto reference = kxtest::decodedFrames(clip);
    const auto video = openClip(clip);
    ASSERT_TRUE(video);
    // 7 s and 6 s lie in the group that starts at 5 s.
    for (const int second : {7, 6, 1}) {
      const auto frame = video->keyframeBefore(second);
      ASSERT_TRUE(frame) << container << " at " << second;
      const std::string keyframe = kxtest::firstFrameFrom(reference, second == 1 ? 0 : 5);
      EXPECT_EQ(md5Of(kx::media::rawPicture(*frame)), keyframe) << container << " at " << second;
    }
    // The exact frame after a keyframe picture decodes on from it.
    const auto exact = video->exactFrame(1, PastEnd::NoFrame);
    ASSERT_TRUE(exact);
    EXPECT_EQ(md5Of(kx::media::rawPicture(*exact)), kxtest::firstFrameFrom(reference, 1)) << container;
  }
}

TEST(FrameSeek, AnAbandonedSeekGivesNothingAndTheReaderStillWorks) {
  const fs::path clip = kxtest::seekClip("seek.ts");
  const auto video = openClip(clip);
  ASSERT_TRUE(video);
  int packets = 0;
  EXPECT_FALSE(video->exactFrame(9, PastEnd::LastFrame, [&] { return ++packets > 3; }));
  EXPECT_GT(packets, 3);
  const auto frame = video->exactFrame(9, PastEnd::LastFrame);
  ASSERT_TRUE(frame);
  EXPECT_EQ(md5Of(kx::media::rawPicture(*frame)), kxtest::firstFrameFrom(kxtest::decodedFrames(clip), 9));
}

// The one-shot tool, as the window runs it: the same encode in MPEG-TS and in
// MP4 gives the same JPEG at every second, and the MP4's is FFmpeg's frame.
TEST(FrameSeek, TheToolsGrabFromMpegTsMatchesTheSameFrameFromMp4) {
  const fs::path folder = kxtest::freshDir("tool-grab");
  for (const int second : {1, 6, 7, 11}) {
    std::string jpegs[2];
    int i = 0;
    for (const char* container : {"seek.mp4", "seek.ts"}) {
      const fs::path frame = folder / "tempfr.jpg";
      const auto run = kxtest::runTool({kxtest::convertTool().string(), "-ss", std::to_string(second), "-i",
                                        kxtest::seekClip(container).string(), "-y", "-an", "-vframes", "1", "-f",
                                        "mjpeg", frame.string()});
      EXPECT_EQ(run.exitCode, 0) << container << " at " << second << ": " << run.output;
      jpegs[i++] = fileBytes(frame);
    }
    ASSERT_FALSE(jpegs[0].empty());
    EXPECT_EQ(md5Of(jpegs[0]), md5Of(jpegs[1])) << "second " << second;
  }
}

}  // namespace
