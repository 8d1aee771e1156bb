// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/conversion_progress.h"

#include "common/number_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// One output chunk against the probed duration (whole seconds; none when the
// probe's was no number): the percentage the displays show, or nullopt when
// they keep their state.
struct ChunkCase {
  const char* name;
  std::string chunk;
  std::optional<std::int32_t> duration;
  // nullopt here means readProgress gave no reading at all.
  std::optional<int> expected;
};

class ProgressOfChunk : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(ProgressOfChunk, GivesThePercentageOfTheDuration) {
  const auto& c = GetParam();
  std::optional<int> got;
  // The percent is taken only when there is a reading, so got stays nullopt otherwise.
  if (const auto reading = kx::readProgress(c.chunk, c.duration)) got = reading->percent;
  EXPECT_EQ(got, c.expected);
}

constexpr std::int32_t kForty = 40;  // 00:00:40.56
std::string line(const std::string& time) {
  // The line ends with a carriage return, not a newline.
  return "frame=  250 fps=120 q=2.0 size=    1024kB time=" + time + " bitrate= 838.9kbits/s\r";
}

// Against 40 s: 10/40 is 25%. 5/40 is 12.5 and 7/40 is 17.5, which round to the even 12 and 18.
// 41/40 is held at 100, and any time or duration below zero gives 0. 1830/3660 is 50%. The word is
// matched in any case and even inside another word, as in creation_time, where what follows is no
// number and so gives 0. A chunk with the word but no usable number gives 0; a chunk without the
// word, or a missing duration, gives nullopt.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgressOfChunk,
    ::testing::Values(
        ChunkCase{"quarter", line("10.00"), kForty, 25},
        ChunkCase{"halfDownToEven", line("5.00"), kForty, 12},
        ChunkCase{"halfUpToEven", line("7.00"), kForty, 18},
        ChunkCase{"pastTheEndCappedAt100", line("41.00"), kForty, 100},
        ChunkCase{"farPastAShortDurationStill100", line("9999.00"), 1, 100},
        ChunkCase{"hoursAndMinutesCount", line("1830.00"), 3660, 50},
        ChunkCase{"negativeTimeShowsZero", line("-1.00"), kForty, 0},
        ChunkCase{"slightlyNegativeTimeShowsZero", line("-0.04"), kForty, 0},
        ChunkCase{"farBeforeTheStartShowsZero", line("-99999.00"), kForty, 0},
        ChunkCase{"negativeDurationShowsZero", line("10.00"), -3600, 0},
        ChunkCase{"capitalsCountAlike", "size= 1kB TIME=10.00 bitrate= 1k", kForty, 25},
        ChunkCase{"noBlankAfterValueGivesZero", "size= 1kB time=10.0", kForty, 0},
        ChunkCase{"chunkEndsAtTheWordGivesZero", "size= 1kB time", kForty, 0},
        ChunkCase{"durationUnderOneSecondGivesZero", line("0.40"), 0, 0},
        ChunkCase{"onlyTheFirstLineCounts", line("10.00") + line("20.00"), kForty, 25},
        ChunkCase{"firstTimeWinsEvenInsideAWord",
                  "    creation_time   : 2020-01-01\n" + line("20.00"), kForty, 0},
        ChunkCase{"colonTimeIsNotANumber", line("00:00:10.00"), kForty, 0},
        ChunkCase{"noTimeLeavesDisplays", "Input #0, mov, from 'a.mp4':\n", kForty, std::nullopt},
        ChunkCase{"noDurationLeavesDisplays", line("10.00"), std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever the tool writes and whatever the duration, the bar gets 0..100.
TEST(ProgressPercent, StaysWithinTheBarsRange) {
  // The values reach from far below zero, across the 40-second boundary, up to "1e400", which is
  // beyond the range of a double.
  for (const char* value : {"-1e9", "-32768.5", "-40.00", "-0.5", "0", "0.01", "20.00", "39.99",
                            "40.00", "40.01", "99999999.00", "1e400"}) {
    // The totals have both signs, and 40 matches the value boundary above.
    for (const std::int32_t total : {-86400, -40, -1, 1, 40, 86400}) {
      const int p = kx::progressPercent(kx::textToReal(value), total);
      EXPECT_GE(p, 0) << value << " of " << total;
      EXPECT_LE(p, 100) << value << " of " << total;
    }
  }
}

TEST(ProgressTimeValue, IsTheTextBetweenEqualsAndTheNextBlank) {
  EXPECT_EQ(kx::progressTimeValue(line("12.34")), "12.34");
  EXPECT_EQ(kx::progressTimeValue("time=5 "), "5");
  // The value starts right after '=', so a blank there gives an empty value, not "5".
  EXPECT_EQ(kx::progressTimeValue("time= 5 "), "");
  EXPECT_EQ(kx::progressTimeValue("no progress here"), std::nullopt);
}

// The seconds go on to the time-left estimate with the percentage, read once.
TEST(ReadProgress, GivesTheSecondsWithThePercentage) {
  // 10.5 of 40 is 26.25%, which shows as 26; the seconds are kept as read.
  const auto reading = kx::readProgress(line("10.50"), kForty);
  ASSERT_TRUE(reading);
  EXPECT_EQ(reading->percent, 26);
  EXPECT_EQ(reading->seconds, 10.5);
  // A time that is no number still gives a reading, with 0% and no seconds, so the time-left
  // estimate gets nothing to work from.
  const auto noNumber = kx::readProgress(line("00:00:10.00"), kForty);
  ASSERT_TRUE(noNumber);
  EXPECT_EQ(noNumber->percent, 0);
  EXPECT_EQ(noNumber->seconds, std::nullopt);
}

TEST(ProgressTexts, BarHasNoBlankLabelHasThePrefix) {
  EXPECT_EQ(kx::progressBarText(37), "37%");
  EXPECT_EQ(kx::progressLabelText(37), "Progress: 37%");
  // progressBarText formats whatever it is given; keeping the value within 0..100 is
  // progressPercent's part.
  EXPECT_EQ(kx::progressBarText(-3), "-3%");
}

}  // namespace
