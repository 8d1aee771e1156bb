// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/fit_check.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace {

using kx::FitCheckInputs;
using kx::OptionSet;

// Probe reports as the media tool writes them.
const std::string kFullHdTwoHours =
    "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'input':\n"
    "  Duration: 02:00:00.00, start: 0.000000, bitrate: 5000 kb/s\n"
    "    Stream #0.0: Video: h264, yuv420p, 1920x1080, 25 fps, 25 tbr\n"
    "    Stream #0.1: Audio: aac, 48000 Hz, stereo, fltp, 128 kb/s\n";
// The audio here is 5.1(side), which counts as six channels in the test below.
const std::string kSurroundTenMinutes =
    "Input #0, matroska,webm, from 'input':\n"
    "  Duration: 00:10:00.00, start: 0.000000, bitrate: 3000 kb/s\n"
    "    Stream #0.0: Video: h264, yuv420p, 1280x720, 29.97 fps, 29.97 tbr\n"
    "    Stream #0.1: Audio: ac3, 48000 Hz, 5.1(side), fltp, 448 kb/s\n";

// The fields follow FitCheckInputs: typed limit, duration text, width, height, probe report,
// output path and option set, which is set A unless another is named.
FitCheckInputs check(const std::string& limit, const std::string& report, const std::string& duration,
                     const std::string& w, const std::string& h, OptionSet set = OptionSet::A) {
  return {limit, duration, w, h, report, "/home/u/Videos/Kestrelix/resized-Trip.mp4", set};
}

struct ReportRow {
  const char* line;
  double fps;
  int channels;
};

TEST(FitCheck, ReadsTheFrameRateAndChannelsOfTheProbeReport) {
  // The frame rate comes from the "fps" field, so a stream with only "tbn" gives 0. Channels come
  // from mono, stereo, 5.1 or "N channels", and a report with no audio stream gives 0.
  for (const ReportRow& row :
       {ReportRow{kFullHdTwoHours.c_str(), 25, 2}, ReportRow{kSurroundTenMinutes.c_str(), 29.97, 6},
        ReportRow{"  Duration: 00:00:02.00\n    Stream #0.0: Video: h264, yuv420p,  160x120, 25 fps\n", 25, 0},
        ReportRow{"    Stream #0.0: Video: mpeg4, yuv420p,  320x240, 1k tbn\n"
                  "    Stream #0.1: Audio: mp3, 44100 Hz, mono, fltp\n",
                  0, 1},
        ReportRow{"    Stream #0.0: Video: h264, yuv420p,  320x240, 50 fps\n"
                  "    Stream #0.1: Audio: pcm_s16le, 48000 Hz, 4 channels, s16\n",
                  50, 4}}) {
    EXPECT_DOUBLE_EQ(kx::probedFrameRate(row.line), row.fps) << row.line;
    EXPECT_EQ(kx::probedAudioChannels(row.line), row.channels) << row.line;
  }
}

struct TypedRow {
  const char* typed;
  const char* says;
};

// Each typed limit that is no limit gets its own message, and so no command.
TEST(FitCheck, TypedLimitsThatAreNoLimitAreNamed) {
  // The empty entry is checked only for "is not a number", since there is no typed text to quote.
  for (const TypedRow& row : {TypedRow{"abc", "\"abc\" is not a number"}, TypedRow{"0", "at least 1 MB"},
                              TypedRow{"-5", "at least 1 MB"}, TypedRow{"1e9", "more than any video needs"},
                              TypedRow{"", "is not a number"}}) {
    // The verdict holds either a refusal message as a string or, when accepted, the limit in bytes
    // as an int64.
    const auto verdict = kx::checkFitLimit(check(row.typed, kFullHdTwoHours, "02:00:00.00", "1920", "1080"));
    ASSERT_TRUE(std::holds_alternative<std::string>(verdict)) << row.typed;
    EXPECT_NE(std::get<std::string>(verdict).find(row.says), std::string::npos) << std::get<std::string>(verdict);
  }
}

// The two-hour full-HD video into 8 MB: refused with a limit that then works.
TEST(FitCheck, ALimitTooSmallNamesOneThatWorks) {
  const auto refused = kx::checkFitLimit(check("8", kFullHdTwoHours, "02:00:00.00", "1920", "1080"));
  ASSERT_TRUE(std::holds_alternative<std::string>(refused));
  const std::string& message = std::get<std::string>(refused);
  const std::size_t at = message.find("needs at least ");
  ASSERT_NE(at, std::string::npos) << message;
  // 15 is the length of "needs at least ", so the substring is the number up to " MB".
  const std::string works = message.substr(at + 15, message.find(" MB", at) - at - 15);
  const auto accepted = kx::checkFitLimit(check(works, kFullHdTwoHours, "02:00:00.00", "1920", "1080"));
  ASSERT_TRUE(std::holds_alternative<std::int64_t>(accepted)) << std::get<std::string>(accepted);
  // An accepted limit is the typed megabytes times 1'000'000.
  EXPECT_EQ(std::get<std::int64_t>(accepted), std::stoll(works) * 1'000'000);
  // One megabyte less is refused, so the named figure is the smallest limit that passes.
  EXPECT_TRUE(std::holds_alternative<std::string>(
      kx::checkFitLimit(check(std::to_string(std::stoll(works) - 1), kFullHdTwoHours, "02:00:00.00", "1920", "1080"))));
}

// The option set decides what the limit must hold: sets B and C write two
// channels of a 5.1 source, set D 25 frames a second.
TEST(FitCheck, TheOptionSetsAudioAndRateCount) {
  // A limit of 1 MB is refused here, so the message names each set's smallest limit; std::stoll
  // reads the leading digits and stops at " MB".
  auto smallest = [](OptionSet set) {
    const auto verdict =
        kx::checkFitLimit(check("1", kSurroundTenMinutes, "00:10:00.00", "1280", "720", set));
    const std::string message = std::get<std::string>(verdict);
    const std::size_t at = message.find("needs at least ");
    return std::stoll(message.substr(at + 15));
  };
  EXPECT_GT(smallest(OptionSet::A), smallest(OptionSet::B));  // 5.1 against stereo
  EXPECT_EQ(smallest(OptionSet::B), smallest(OptionSet::C));
  EXPECT_LT(smallest(OptionSet::D), smallest(OptionSet::A));  // 25 against 29.97 frames, 5.1 kept
  // Odd dimensions, one past 1280x720, still give an accepted 64 MB limit in set A.
  EXPECT_TRUE(std::holds_alternative<std::int64_t>(
      kx::checkFitLimit(check("64", kSurroundTenMinutes, "00:10:00.00", "1281", "721"))));
}

// The 5.50-second clip is named as "6-second" in the message, and 25 MB is more than 320x240 can
// use over that time, so the limit is refused.
TEST(FitCheck, MoreThanTheVideoCouldUseIsRefused) {
  const std::string clip = "  Duration: 00:00:05.50\n    Stream #0.0: Video: h264, yuv420p,  320x240, 25 fps\n";
  const auto verdict = kx::checkFitLimit(check("25", clip, "00:00:05.50", "320", "240"));
  ASSERT_TRUE(std::holds_alternative<std::string>(verdict));
  EXPECT_NE(std::get<std::string>(verdict).find("At 320x240 this 6-second video can use at most"), std::string::npos)
      << std::get<std::string>(verdict);
}

}  // namespace
