// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/time_left.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// A stretch of a conversion as the tool reports it: every 0.3 s of clock it
// says how far it is, going `speed` seconds of video per second. `jump` moves
// the clock before the stretch without a report; a `silent` stretch lets the
// clock run with no report at all.
struct Stretch {
  double seconds;
  double speed;
  double jump = 0;
  bool silent = false;
};

struct Range {
  double low, high;
};

struct EstimateCase {
  const char* name;
  double duration;
  std::vector<Stretch> stretches;
  std::optional<Range> left;   // nullopt: nothing shown yet
  std::optional<Range> speed;  // checked when `left` is given
};

class TimeLeftOf : public ::testing::TestWithParam<EstimateCase> {};

TEST_P(TimeLeftOf, FollowsTheSmoothedRate) {
  const auto& c = GetParam();
  constexpr double kTick = 0.3;
  const double start = 5000;  // any clock origin
  double clock = start;
  double video = 0;
  kx::TimeLeftEstimator estimator(c.duration, start);
  for (const Stretch& s : c.stretches) {
    clock += s.jump;
    for (double done = 0; done + 1e-9 < s.seconds; done += kTick) {
      clock += kTick;
      if (s.silent) continue;
      video += kTick * s.speed;
      estimator.sample(video, clock);
    }
  }
  const auto got = estimator.estimate(clock);
  if (!c.left) {
    EXPECT_FALSE(got) << "shown: " << got->seconds << " s left at " << got->speed << "x";
    return;
  }
  ASSERT_TRUE(got) << "nothing shown";
  EXPECT_GE(got->seconds, c.left->low);
  EXPECT_LE(got->seconds, c.left->high);
  EXPECT_GE(got->speed, c.speed->low);
  EXPECT_LE(got->speed, c.speed->high);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TimeLeftOf,
    ::testing::Values(
        // 20 s of a 100 s video done in 10 s: 80 s to go at 2x.
        EstimateCase{"steady", 100, {{10, 2.0}}, Range{39, 41}, Range{1.95, 2.05}},
        // Too soon: 1.5 s of clock, although a fifth of the work is done.
        EstimateCase{"tooSoon", 100, {{1.5, 14.0}}, std::nullopt, std::nullopt},
        // Too little: 10 s of clock but 1 % of the work.
        EstimateCase{"tooLittle", 1000, {{10, 1.0}}, std::nullopt, std::nullopt},
        // 5 s at 1x then 20 s at 3x: the rate follows the recent speed (the
        // average since the start is 2.6x).
        EstimateCase{"speedingUp", 1000, {{5, 1.0}, {20, 3.0}}, Range{935.0 / 3.0, 935.0 / 2.7},
                     Range{2.7, 3.0}},
        // One quick chunk after 20 s at 1x moves the estimate little (that
        // chunk alone says 10x, some 98 s left).
        EstimateCase{"oneQuickChunk", 1000, {{20, 1.0}, {0.3, 10.0}}, Range{650, 977}, Range{1.0, 1.5}},
        // 10 s at 1x then 30 s without a word: the time left grows far past
        // the 90 s it was.
        EstimateCase{"stalledSilent", 100, {{10, 1.0}, {30, 0, 0, true}}, Range{1000, 1e9}, Range{0, 0.1}},
        // Reports that stop moving are a stall too.
        EstimateCase{"stalledReporting", 100, {{10, 1.0}, {30, 0.0}}, Range{1000, 1e9}, Range{0, 0.1}},
        // The clock goes back an hour, then on at 1x: the rate is kept.
        EstimateCase{"clockBack", 100, {{10, 1.0}, {2, 1.0, -3600}}, Range{86, 90}, Range{0.95, 1.05}},
        // The clock leaps an hour (a suspended machine), then on at 1x.
        EstimateCase{"clockLeap", 100, {{10, 1.0}, {2, 1.0, 3600}}, Range{86, 90}, Range{0.95, 1.05}},
        // No duration: no estimate, however far the tool goes.
        EstimateCase{"zeroDuration", 0, {{20, 1.0}}, std::nullopt, std::nullopt},
        // Time values beyond the duration: nothing is left.
        EstimateCase{"beyondDuration", 10, {{8, 2.0}}, Range{0, 0}, Range{0, 2.05}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TimeLeftText, ReadsInTheLargestUnitsRoundedUp) {
  struct {
    double seconds;
    const char* text;
  } cases[] = {{0, "0 s left"},          {0.2, "1 s left"},          {45, "45 s left"},
               {59.5, "1 min 0 s left"}, {70, "1 min 10 s left"},   {3599, "59 min 59 s left"},
               {3600, "1 h 0 min left"}, {7500, "2 h 5 min left"},  {7501, "2 h 6 min left"},
               {-3, "0 s left"}};
  for (const auto& c : cases) EXPECT_EQ(kx::timeLeftText(c.seconds), c.text) << c.seconds;
}

TEST(SpeedText, OneDecimal) {
  EXPECT_EQ(kx::speedText(2.4), "2.4x real time");
  EXPECT_EQ(kx::speedText(0.04), "0.0x real time");
  EXPECT_EQ(kx::speedText(12.25), "12.2x real time");
}

}  // namespace

namespace {

TEST(RunTexts, TitleAndTipShowTheEstimateOnlyOnceSteady) {
  const kx::TimeLeft estimate{70, 2.4};
  EXPECT_EQ(kx::runTitleText(37, estimate), "37% \u00b7 1 min 10 s left \u2014 Kestrelix");
  EXPECT_EQ(kx::runTitleText(3, std::nullopt), "3% \u2014 Kestrelix");
  EXPECT_EQ(kx::runTipText(estimate), "1 min 10 s left \u00b7 2.4x real time");
  EXPECT_EQ(kx::runTipText(std::nullopt), "");
}

}  // namespace
