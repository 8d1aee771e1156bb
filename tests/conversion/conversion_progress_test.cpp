// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/conversion_progress.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// One output chunk against the probed duration: the percentage the displays
// show, or nullopt when they keep their state.
struct ChunkCase {
  const char* name;
  std::string chunk;
  std::string duration;
  std::optional<int> expected;
};

class ProgressOfChunk : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(ProgressOfChunk, GivesThePercentageOfTheDuration) {
  const auto& c = GetParam();
  std::optional<int> got;
  if (const auto value = kx::progressTimeValue(c.chunk)) {
    if (const auto p = kx::progressForValue(*value, c.duration)) got = *p;
  }
  EXPECT_EQ(got, c.expected);
}

const std::string kForty = "00:00:40.56";
std::string line(const std::string& time) {
  return "frame=  250 fps=120 q=2.0 size=    1024kB time=" + time + " bitrate= 838.9kbits/s\r";
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProgressOfChunk,
    ::testing::Values(
        ChunkCase{"quarter", line("10.00"), kForty, 25},
        ChunkCase{"halfDownToEven", line("5.00"), kForty, 12},
        ChunkCase{"halfUpToEven", line("7.00"), kForty, 18},
        ChunkCase{"pastTheEndCappedAt100", line("41.00"), kForty, 100},
        ChunkCase{"farPastAShortDurationStill100", line("9999.00"), "00:00:01.00", 100},
        ChunkCase{"hoursAndMinutesCount", line("1830.00"), "01:01:00.00", 50},
        ChunkCase{"negativeTimeShowsZero", line("-1.00"), kForty, 0},
        ChunkCase{"slightlyNegativeTimeShowsZero", line("-0.04"), kForty, 0},
        ChunkCase{"farBeforeTheStartShowsZero", line("-99999.00"), kForty, 0},
        ChunkCase{"negativeDurationShowsZero", line("10.00"), "-1:00:00.00", 0},
        ChunkCase{"capitalsCountAlike", "size= 1kB TIME=10.00 bitrate= 1k", kForty, 25},
        ChunkCase{"noBlankAfterValueGivesZero", "size= 1kB time=10.0", kForty, 0},
        ChunkCase{"chunkEndsAtTheWordGivesZero", "size= 1kB time", kForty, 0},
        ChunkCase{"durationUnderOneSecondGivesZero", line("0.40"), "00:00:00.80", 0},
        ChunkCase{"onlyTheFirstLineCounts", line("10.00") + line("20.00"), kForty, 25},
        ChunkCase{"firstTimeWinsEvenInsideAWord",
                  "    creation_time   : 2020-01-01\n" + line("20.00"), kForty, 0},
        ChunkCase{"colonTimeIsNotANumber", line("00:00:10.00"), kForty, 0},
        ChunkCase{"noTimeLeavesDisplays", "Input #0, mov, from 'a.mp4':\n", kForty, std::nullopt},
        ChunkCase{"durationNotNumericLeavesDisplays", line("10.00"), "N/A", std::nullopt},
        ChunkCase{"emptyDurationLeavesDisplays", line("10.00"), "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever the tool writes and whatever the duration, the bar gets 0..100.
TEST(ProgressPercent, StaysWithinTheBarsRange) {
  for (const char* value : {"-1e9", "-32768.5", "-40.00", "-0.5", "0", "0.01", "20.00", "39.99",
                            "40.00", "40.01", "99999999.00", "1e400"}) {
    for (const std::int32_t total : {-86400, -40, -1, 1, 40, 86400}) {
      const int p = kx::progressPercent(value, total);
      EXPECT_GE(p, 0) << value << " of " << total;
      EXPECT_LE(p, 100) << value << " of " << total;
    }
  }
}

TEST(ProgressTimeValue, IsTheTextBetweenEqualsAndTheNextBlank) {
  EXPECT_EQ(kx::progressTimeValue(line("12.34")), "12.34");
  EXPECT_EQ(kx::progressTimeValue("time=5 "), "5");
  EXPECT_EQ(kx::progressTimeValue("time= 5 "), "");
  EXPECT_EQ(kx::progressTimeValue("no progress here"), std::nullopt);
}

TEST(ProgressTexts, BarHasNoBlankLabelHasThePrefix) {
  EXPECT_EQ(kx::progressBarText(37), "37%");
  EXPECT_EQ(kx::progressLabelText(37), "Progress: 37%");
  EXPECT_EQ(kx::progressBarText(-3), "-3%");
}

}  // namespace
