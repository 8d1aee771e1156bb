// SPDX-License-Identifier: GPL-3.0-or-later
#include "probe/probe_output.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kx::ProbeStop;

// Lines of the tool's probe report.
const std::string D1 = "  Duration: 00:01:23.45, start: 0.000000, bitrate: 1411 kb/s\n";
// 1 hour, 2 minutes and 3 seconds: 3723 whole seconds.
const std::string D2 = "  Duration: 01:02:03.45, start: 0.000000\n";
// Half a second: the fraction is dropped, so the duration is 0.
const std::string D3 = "  Duration: 00:00:00.50, start: 0.000000\n";
// A duration with no number, which makes the examination fail.
const std::string D4 = "  Duration: N/A, start: 0.000000\n";
const std::string V1 = "    Stream #0.0: Video: mpeg4, yuv420p, 640x480 [PAR 1:1 DAR 4:3], 25 tbr\n";
const std::string V2 = "    Stream #0.0: Video: h264, yuv420p, 1280x720, 25 tbr\n";
const std::string V3 = "    Stream #0.0: Video: h264, yuv420p, 1920x1080 [PAR 1:1 DAR 16:9]\n";
// The codec name xvid contains an x before the size does.
const std::string V4 = "    Stream #0.0: Video: xvid, yuv420p, 640x480\n";
// A two-digit width, so the text before the x is not four digits.
const std::string V5 = "    Stream #0.0: Video: h263, yuv420p, 64x48, 25 tbr\n";
const std::string banner = "ffmpeg version 0.6, Copyright (c) 2000-2010\nInput #0, avi, from 'a.avi':\n";
const std::string audio = "    Stream #0.1: Audio: mp3, 44100 Hz, stereo, s16, 128 kb/s\n";

// durationText nullptr means no duration text was taken and seconds -1 means none; widthText is
// the width as taken and widthNumeric says whether it is all digits.
struct Row {
  const char* name;
  std::string chunk;
  ProbeStop stop;
  const char* durationText;  // nullptr: no duration taken
  std::int32_t seconds;      // -1: none
  const char* widthText;
  std::int16_t height;
  bool widthNumeric;
};

class ProbeChunk : public testing::TestWithParam<Row> {};

// Each field of the examination is checked; the optional duration fields must be empty exactly
// where the row says so.
TEST_P(ProbeChunk, GivesTheEffectsOfItsLines) {
  const Row& row = GetParam();
  const auto e = kx::examineProbeChunk(row.chunk);
  EXPECT_EQ(e.stop, row.stop);
  if (row.durationText) {
    ASSERT_TRUE(e.durationText.has_value());
    EXPECT_EQ(*e.durationText, row.durationText);
  } else {
    EXPECT_FALSE(e.durationText.has_value());
  }
  if (row.seconds >= 0) {
    ASSERT_TRUE(e.durationSeconds.has_value());
    EXPECT_EQ(*e.durationSeconds, row.seconds);
  } else {
    EXPECT_FALSE(e.durationSeconds.has_value());
  }
  EXPECT_EQ(e.widthText, row.widthText);
  EXPECT_EQ(e.height, row.height);
  EXPECT_EQ(e.widthNumeric, row.widthNumeric);
}

// D4 keeps the text "N/A, start:" and then fails. For V5 the width text is ", 64" and not numeric,
// although the height 48 is taken. With Video before Duration no size is found. No x within 40
// characters of "Video" stops the search. A five-digit width is refused rather than cut. At the
// very end of a chunk the last character is lost, so 7200 reads as 720. An Unknown format line
// overrides everything the chunk held.
INSTANTIATE_TEST_SUITE_P(
    Lines, ProbeChunk,
    testing::Values(
        Row{"D1_V1_mpeg4_with_bracket_after_height", banner + D1 + V1 + audio, ProbeStop::SizeTaken,
            "00:01:23.45", 83, "640", 480, true},
        Row{"D1_V2_comma_after_height_dropped", D1 + V2, ProbeStop::SizeTaken, "00:01:23.45", 83,
            "1280", 720, true},
        Row{"D1_V3_four_digit_sides", D1 + V3, ProbeStop::SizeTaken, "00:01:23.45", 83, "1920",
            1080, true},
        Row{"D2_hours_count", D2 + V2, ProbeStop::SizeTaken, "01:02:03.45", 3723, "1280", 720, true},
        Row{"D3_under_one_second_is_zero", D3 + V2, ProbeStop::SizeTaken, "00:00:00.50", 0, "1280",
            720, true},
        Row{"D4_not_a_number_fails_after_taking_the_text", D4 + V2, ProbeStop::DurationFailed,
            "N/A, start:", -1, "", 0, false},
        Row{"V4_xvid_first_x_is_the_codec_s", D1 + V4, ProbeStop::HeightNotNumber, "00:01:23.45",
            83, "", 0, false},
        Row{"V5_two_digit_width_comes_with_comma_and_blank", D1 + V5, ProbeStop::SizeTaken,
            "00:01:23.45", 83, ", 64", 48, false},
        Row{"audio_only_keeps_the_duration", banner + D2 + audio, ProbeStop::NoVideo,
            "01:02:03.45", 3723, "", 0, false},
        Row{"video_only_before_duration_gives_no_size", V2 + D1 + audio, ProbeStop::NoVideo,
            "00:01:23.45", 83, "", 0, false},
        Row{"no_duration_examines_nothing_else", banner + V2, ProbeStop::NoDuration, nullptr, -1,
            "", 0, false},
        Row{"no_x_within_40_characters_of_video",
            D1 + "    Stream #0.0: Video: h264 (High), yuv420p(progressive), 1280x720\n",
            ProbeStop::NoSizeSeparator, "00:01:23.45", 83, "", 0, false},
        Row{"upper_case_words_and_separator_match", "DURATION: 00:00:07.00, x\nVIDEO: h264, 352X288, 25\n",
            ProbeStop::SizeTaken, "00:00:07.00", 7, "352", 288, true},
        Row{"five_digit_width_is_refused_not_cut", D1 + "Video: raw, rgb24, 12345x200, 1 tbr\n",
            ProbeStop::SizeBeyondLimit, "00:01:23.45", 83, "", 0, false},
        Row{"two_digit_height_before_bracket_is_no_number", D1 + "Video: h264, yuv420p, 640x48 [SAR]\n",
            ProbeStop::HeightNotNumber, "00:01:23.45", 83, "", 0, false},
        Row{"duration_cut_short_at_the_end_fails", "xx Duration: 00:0", ProbeStop::DurationFailed,
            "00:0", -1, "", 0, false},
        Row{"size_at_the_very_end_loses_the_last_character",
            D1 + "Video: h264, yuv420p, 1280x7200", ProbeStop::SizeTaken, "00:01:23.45", 83, "1280",
            720, true},
        Row{"unknown_format_takes_nothing", D1 + V2 + "a.mp4: Unknown format\n",
            ProbeStop::UnknownFormat, nullptr, -1, "", 0, false}),
    [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// Sizes as the media tool writes them: the width right-aligned in four
// columns, so a fifth digit pushes it left, and a long height runs on.
TEST(ProbeChunk, ASideOfMoreThanFourDigitsIsNamedWholeNotMisread) {
  // A width of 0 in a row means the size stays within 9999 x 9999 and is taken as usual; "
  // 16x9999," shows that leading blanks do not matter.
  const struct {
    const char* size;
    long width, height;  // 0: the size is taken as before
  } rows[] = {
      {"10240x16,", 10240, 16},   {"16x12000,", 16, 12000},   {"20000x20000,", 20000, 20000},
      {"10240x720,", 10240, 720}, {"720x10240,", 720, 10240}, {"99999999x1,", 99999999, 1},
      {"9999x9999,", 0, 0},       {"  16x9999,", 0, 0},
  };
  for (const auto& row : rows) {
    const auto e = kx::examineProbeChunk(D1 + "    Stream #0.0: Video: mjpeg, yuvj420p, " + row.size + " 25 tbr\n");
    if (row.width == 0) {
      EXPECT_EQ(e.stop, ProbeStop::SizeTaken) << row.size;
      continue;
    }
    // Beyond the limit, the full sides are kept for the message while widthText and height stay
    // empty.
    EXPECT_EQ(e.stop, ProbeStop::SizeBeyondLimit) << row.size;
    EXPECT_EQ(e.fullWidth, row.width) << row.size;
    EXPECT_EQ(e.fullHeight, row.height) << row.size;
    EXPECT_EQ(e.widthText, "") << row.size << ": nothing is cut for the boxes";
    EXPECT_EQ(e.height, 0) << row.size;
  }
  // The message gives the full size and the 9999 x 9999 limit.
  EXPECT_EQ(kx::sizeBeyondLimitMessage(10240, 720),
            "This video is 10240 x 720 pixels: Kestrelix reads sizes of up to 9999 x 9999 pixels.");
}

TEST(ProbeChunk, SizeSplitFromItsDurationAcrossChunksIsNotFound) {
  const std::string whole = D1 + V2;
  // Every chunk is examined on its own: the first has the duration but no x, and the second has no
  // duration, so its size is never looked for. Nothing carries over between calls.
  const std::size_t split = D1.size() + 30;  // just after "Video: h264, "
  const auto first = kx::examineProbeChunk(whole.substr(0, split));
  const auto second = kx::examineProbeChunk(whole.substr(split));
  EXPECT_EQ(first.stop, ProbeStop::NoSizeSeparator);  // "Video: h264," holds no x
  EXPECT_EQ(first.durationSeconds, 83);
  EXPECT_EQ(second.stop, ProbeStop::NoDuration);
}

// The FLV flag is set from its own check, whatever the stop reason; a plain D1 and V2 chunk leaves
// it false.
TEST(ProbeChunk, FlvFlagIsSetEvenWhenTheFormatIsUnknown) {
  const auto e = kx::examineProbeChunk("Input #0, FLV, from 'a.flv':\nUNKNOWN FORMAT\n");
  EXPECT_TRUE(e.flv);
  EXPECT_TRUE(e.unknownFormat);
  EXPECT_FALSE(kx::examineProbeChunk(D1 + V2).flv);
}

// mentionsFlv matches the three letters in any case but only when they are adjacent;
// reportsUnknownFormat needs exactly one space between the words, so two spaces fail.
TEST(ProbeChecks, FlvAndUnknownFormatIgnoreLetterCase) {
  for (const char* text : {"flv", "FLV", "Input #0, Flv, from", "x.fLv"})
    EXPECT_TRUE(kx::mentionsFlv(text)) << text;
  for (const char* text : {"", "fl v", "f lv", "mp4"}) EXPECT_FALSE(kx::mentionsFlv(text)) << text;
  for (const char* text : {"Unknown format", "a: unknown FORMAT\n"})
    EXPECT_TRUE(kx::reportsUnknownFormat(text)) << text;
  for (const char* text : {"", "Unknown  format", "Unknown"})
    EXPECT_FALSE(kx::reportsUnknownFormat(text)) << text;
}

}  // namespace
