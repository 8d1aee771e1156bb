// SPDX-License-Identifier: GPL-3.0-or-later
#include "sizing/fit_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>

namespace {

using kx::fit::FitSource;
using kx::fit::FitVerdict;
using kx::fit::planFit;

// These are decimal megabytes: a 25 MB limit is 25,000,000 bytes, which reachedText below writes
// as "25 MB".
constexpr std::int64_t MB = 1'000'000;

// ---- the typed limit ---------------------------------------------------------

struct LimitRow {
  const char* name;
  const char* typed;
  std::int64_t bytes;       // 0: refused
  const char* messagePart;  // a piece of the refusal
};

class LimitText : public testing::TestWithParam<LimitRow> {};

TEST_P(LimitText, IsReadOrRefusedWithItsReason) {
  const LimitRow& row = GetParam();
  const auto read = kx::fit::parseLimitText(row.typed);
  if (row.bytes > 0) {
    // The streamed std::get runs only when the assertion fails, and then the other alternative is
    // the one held, so it shows what came back instead of throwing.
    ASSERT_TRUE(std::holds_alternative<std::int64_t>(read)) << std::get<std::string>(read);
    EXPECT_EQ(std::get<std::int64_t>(read), row.bytes);
  } else {
    ASSERT_TRUE(std::holds_alternative<std::string>(read)) << std::get<std::int64_t>(read);
    // messagePart need only appear somewhere in the refusal; rows for accepted limits leave it
    // empty and it is never read.
    EXPECT_NE(std::get<std::string>(read).find(row.messagePart), std::string::npos) << std::get<std::string>(read);
  }
}

// Halves round to even (24.5 to 24, 25.5 to 26), an exponent is read, and 32767 is the largest
// limit; 0.4 rounds to 0 and is refused as below 1 MB.
INSTANTIATE_TEST_SUITE_P(
    Limits, LimitText,
    testing::Values(LimitRow{"whole", "25", 25 * MB, ""},
                    LimitRow{"blanks_around", " \t64 ", 64 * MB, ""},
                    LimitRow{"half_goes_to_even_below", "24.5", 24 * MB, ""},
                    LimitRow{"half_goes_to_even_above", "25.5", 26 * MB, ""},
                    LimitRow{"exponent_form_in_range", "1e3", 1000 * MB, ""},
                    LimitRow{"largest", "32767", 32767 * MB, ""},
                    LimitRow{"letters", "abc", 0, "\"abc\" is not a number"},
                    LimitRow{"empty", "", 0, "is not a number"},
                    LimitRow{"unit_typed_after", "25MB", 0, "\"25MB\" is not a number"},
                    LimitRow{"infinity", "inf", 0, "is not a number"},
                    LimitRow{"not_a_number", "nan", 0, "is not a number"},
                    LimitRow{"zero", "0", 0, "at least 1 MB"},
                    LimitRow{"rounds_to_zero", "0.4", 0, "at least 1 MB"},
                    LimitRow{"negative", "-5", 0, "at least 1 MB"},
                    LimitRow{"beyond_16_bits", "32768", 0, "largest limit is 32767 MB"},
                    LimitRow{"a_billion", "1e9", 0, "1e9 MB is more than any video needs"}),
    [](const testing::TestParamInfo<LimitRow>& info) { return std::string(info.param.name); });

TEST(LimitArgument, ReadsBackWhatIsWrittenAndNothingElse) {
  // The reader takes back what limitArgument writes but refuses what parseLimitText would accept,
  // such as a leading blank or a fraction, and also a plus sign, a unit and twenty digits.
  EXPECT_EQ(kx::fit::readLimitArgument(kx::fit::limitArgument(25 * MB)), 25 * MB);
  for (const char* bad : {"", "0", "-5", "+5", "25MB", "2.5", "99999999999999999999", " 25"})
    EXPECT_EQ(kx::fit::readLimitArgument(bad), std::nullopt) << bad;
}

// ---- the budget ----------------------------------------------------------------

const FitSource k720pTenMinutes{600, 1280, 720, 25, 2};
// At the 128,000 bit/s that audioBitRate gives two channels, two hours of sound are 115,200,000
// bytes, and the ten minutes above 9,600,000 bytes, both over 8 MB.
const FitSource k1080pTwoHours{7200, 1920, 1080, 25, 2};

// Whatever the limit, the bytes the plan spends (video with its margin back,
// audio, the container's share and headers) are exactly the limit: never more.
TEST(FitBudget, SpendsTheWholeLimitAndNoMore) {
  for (const char* container : {"mp4", "avi", "ts", "wmv", "whatever"}) {
    for (std::int64_t limit : {8 * MB, 25 * MB, 64 * MB}) {
      const auto plan = planFit(limit, k720pTenMinutes, container);
      const double seconds = k720pTenMinutes.seconds;
      const auto overhead = kx::fit::containerOverhead(container);
      // This rebuilds the spending: video bytes are rate × seconds / 8, divided by (1 -
      // kRateMargin) to add back the margin, then sound bytes, the container's fixed bytes, its
      // per-packet bytes over 25 + 50 packets a second, and its share of the limit.
      const double spent = plan.videoBitRate * seconds / 8 / (1 - kx::fit::kRateMargin) +
                           static_cast<double>(plan.audioBitRate) * seconds / 8 + overhead.fixedBytes +
                           overhead.bytesPerPacket * (25 + 50) * seconds +
                           overhead.share * static_cast<double>(limit);
      // At 8 MB the 9,600,000 bytes of two-channel sound already exceed the limit, so that plan is
      // AudioTooLarge and is left out; every other pair must land within one byte.
      if (plan.verdict != FitVerdict::AudioTooLarge) {
        EXPECT_NEAR(spent, static_cast<double>(limit), 1.0) << container;
      }
    }
  }
}

// One and two channels get 64,000 bit/s each, but six get 256,000, not 384,000.
TEST(FitBudget, AudioIsPerChannelAndSilenceCostsNothing) {
  EXPECT_EQ(kx::fit::audioBitRate(0), 0);
  EXPECT_EQ(kx::fit::audioBitRate(1), 64'000);
  EXPECT_EQ(kx::fit::audioBitRate(2), 128'000);
  EXPECT_EQ(kx::fit::audioBitRate(6), 256'000);
  FitSource silent = k720pTenMinutes;
  silent.audioChannels = 0;
  // A silent source leaves the bytes of its sound to the video, so the video rate rises.
  EXPECT_GT(planFit(40 * MB, silent, "mp4").videoBitRate, planFit(40 * MB, k720pTenMinutes, "mp4").videoBitRate);
}

TEST(FitBudget, TransportStreamsKeepBackMoreThanMp4) {
  // At the same 40 MB a transport stream leaves a lower video rate than MP4.
  EXPECT_LT(planFit(40 * MB, k720pTenMinutes, "ts").videoBitRate,
            planFit(40 * MB, k720pTenMinutes, "mp4").videoBitRate);
  // The container name is matched whatever its case.
  EXPECT_EQ(kx::fit::containerOverhead("MP4").bytesPerPacket, kx::fit::containerOverhead("mp4").bytesPerPacket);
}

// ---- refusals ------------------------------------------------------------------

// The smallest limit named in a refusal is the first one that fits, and every
// limit from it up to the largest fits.
TEST(FitRefusal, TheNamedSmallestAndLargestLimitsAreTheEdges) {
  // The sources vary the shape (a portrait 1080x1920, a 4K one), the channels (six, none) and the
  // length.
  for (const FitSource& source : {k720pTenMinutes, FitSource{10, 640, 360, 30, 6}, FitSource{95, 1080, 1920, 60, 0},
                                  FitSource{30, 3840, 2160, 24, 2}}) {
    const auto plan = planFit(1 * MB, source, "mp4");
    ASSERT_GT(plan.smallestMegabytes, 0);
    EXPECT_EQ(planFit(plan.smallestMegabytes * MB, source, "mp4").verdict, FitVerdict::Fits);
    if (plan.smallestMegabytes > 1) {
      // One MB less no longer fits, so the named smallest limit is the first that does; the check
      // is skipped at 1 MB, below which there is no limit to try.
      EXPECT_NE(planFit((plan.smallestMegabytes - 1) * MB, source, "mp4").verdict, FitVerdict::Fits);
    }
    EXPECT_EQ(planFit(plan.largestMegabytes * MB, source, "mp4").verdict, FitVerdict::Fits);
    EXPECT_EQ(planFit((plan.largestMegabytes + 1) * MB, source, "mp4").verdict, FitVerdict::AboveCeiling);
  }
}

TEST(FitRefusal, TooSmallNamesTheSmallestLimitAndTheLargestSize) {
  // Ten minutes at 1280x720 need at least 37 MB, so 25 MB is BelowFloor.
  const auto plan = planFit(25 * MB, k720pTenMinutes, "mp4");
  ASSERT_EQ(plan.verdict, FitVerdict::BelowFloor);
  EXPECT_EQ(kx::fit::refusalMessage(plan, k720pTenMinutes),
            "At 1280x720 this 10-minute video needs at least 37 MB; choose a smaller size or a larger limit. "
            "In 25 MB it fits at up to " +
                std::to_string(plan.largestWidth) + "x" + std::to_string(plan.largestHeight) + ".");
  // The size it names fits, keeps the shape and is even.
  FitSource smaller = k720pTenMinutes;
  smaller.width = plan.largestWidth;
  smaller.height = plan.largestHeight;
  EXPECT_EQ(planFit(25 * MB, smaller, "mp4").verdict, FitVerdict::Fits);
  EXPECT_EQ(plan.largestWidth % 2, 0);
  EXPECT_EQ(plan.largestHeight % 2, 0);
  // This allows 0.02 around 16:9 (about 1.778), since both sides are even numbers, as the two
  // lines above require.
  EXPECT_NEAR(static_cast<double>(plan.largestWidth) / plan.largestHeight, 16.0 / 9, 0.02);
  // And it is the largest: a few per cent more on each side no longer fits.
  FitSource larger = smaller;
  // In integer arithmetic a width of 1000 would become 1040, four per cent larger, and that must
  // fall below the floor again.
  larger.width = plan.largestWidth * 104 / 100;
  larger.height = plan.largestHeight * 104 / 100;
  EXPECT_EQ(planFit(25 * MB, larger, "mp4").verdict, FitVerdict::BelowFloor);
}

TEST(FitRefusal, SoundAloneOverTheLimitNamesALimitThatWorks) {
  // Two hours of sound need 115,200,000 bytes, so 8 MB fails on the sound alone; no picture size
  // helps, which a largestWidth of 0 shows.
  const auto plan = planFit(8 * MB, k1080pTwoHours, "mp4");
  ASSERT_EQ(plan.verdict, FitVerdict::AudioTooLarge);
  EXPECT_EQ(plan.largestWidth, 0);
  const std::string message = kx::fit::refusalMessage(plan, k1080pTwoHours);
  EXPECT_NE(message.find("2-hour"), std::string::npos) << message;
  EXPECT_NE(message.find("8 MB"), std::string::npos) << message;
  const std::string works = std::to_string(plan.smallestMegabytes) + " MB";
  EXPECT_NE(message.find("at 1920x1080 it needs at least " + works), std::string::npos) << message;
  EXPECT_EQ(planFit(plan.smallestMegabytes * MB, k1080pTwoHours, "mp4").verdict, FitVerdict::Fits);
}

TEST(FitRefusal, MoreThanTheSourceCouldNeedSaysSo) {
  const FitSource shortClip{10, 640, 360, 25, 2};
  // Ten seconds at 640x360 cannot use 64 MB, so the plan is AboveCeiling and the message names
  // largestMegabytes.
  const auto plan = planFit(64 * MB, shortClip, "mp4");
  ASSERT_EQ(plan.verdict, FitVerdict::AboveCeiling);
  EXPECT_EQ(kx::fit::refusalMessage(plan, shortClip),
            "At 640x360 this 10-second video can use at most " + std::to_string(plan.largestMegabytes) +
                " MB, less than 64 MB; choose a smaller limit or turn Fit in off.");
  const FitSource tiny{1, 32, 32, 25, 0};
  // For a one-second silent 32x32 clip even the smallest limit, 1 MB, is too much, and the wording
  // names no figure but that limit.
  EXPECT_EQ(kx::fit::refusalMessage(planFit(1 * MB, tiny, "mp4"), tiny),
            "At 32x32 this 1-second video needs far less than 1 MB; turn Fit in off.");
}

TEST(FitRefusal, ALengthOfZeroDividesByNothing) {
  // A zero length must not give an infinite or NaN rate; with no time to fill, the limit counts as
  // above the ceiling.
  const auto plan = planFit(8 * MB, FitSource{0, 640, 360, 25, 2}, "mp4");
  EXPECT_TRUE(std::isfinite(plan.videoBitRate));
  EXPECT_EQ(plan.verdict, FitVerdict::AboveCeiling);
}

struct LengthRow {
  double seconds;
  const char* words;
};

// Up to 89 seconds a length reads as seconds, with 0.2 as 1; from 90 it reads as whole minutes (90
// s is 2, 5399 s is 90); from 5400 it reads as hours, where 1.5 stays a half.
TEST(FitRefusal, LengthsReadAsAVideoIsDescribed) {
  for (const LengthRow& row : {LengthRow{0.2, "1-second"}, LengthRow{45, "45-second"}, LengthRow{89, "89-second"},
                               LengthRow{90, "2-minute"}, LengthRow{600, "10-minute"}, LengthRow{5399, "90-minute"},
                               LengthRow{7200, "2-hour"}, LengthRow{5400, "1.5-hour"}})
    EXPECT_EQ(kx::fit::lengthWords(row.seconds), row.words) << row.seconds;
}

// ---- a second encode and the notice ------------------------------------------

// However far the encoder overshot the rate it was asked for, the same
// overshoot at the lowered rate lands under the limit, and close under it.
TEST(FitReencode, TheLoweredRateTakesOffTheMeasuredOvershoot) {
  const std::int64_t limit = 64 * MB;
  const auto plan = planFit(limit, k720pTenMinutes, "mp4");
  ASSERT_EQ(plan.verdict, FitVerdict::Fits);
  const double seconds = k720pTenMinutes.seconds;
  for (const double overshoot : {1.0102, 1.02, 1.10, 1.5}) {
    // This models an encoder whose video bytes are the asked rate's bytes times the overshoot,
    // plus the plan's other bytes; even the smallest overshoot, 1.0102, must go over the limit.
    const auto measured = static_cast<std::int64_t>(plan.otherBytes + plan.videoBitRate * seconds / 8 * overshoot);
    ASSERT_GT(measured, limit) << overshoot;
    const double lowered = kx::fit::loweredVideoRate(plan, {plan.videoBitRate, measured}, std::nullopt);
    EXPECT_GT(lowered, 0) << overshoot;
    EXPECT_LT(lowered, plan.videoBitRate) << overshoot;
    const double again = plan.otherBytes + lowered * seconds / 8 * overshoot;
    EXPECT_LE(again, static_cast<double>(limit)) << overshoot;
    // The lowered rate must take off the overshoot and little more: the same encoder then lands
    // between 96 and 100 per cent of the limit.
    EXPECT_GE(again, static_cast<double>(limit) * 0.96) << overshoot << ": lowered far more than the overshoot";
  }
  // The sound and the container alone over the limit: nothing to lower to.
  EXPECT_EQ(kx::fit::loweredVideoRate(plan, {plan.videoBitRate, static_cast<std::int64_t>(plan.otherBytes) - 1},
                                      std::nullopt),
            0);
}

// An encoder whose size moves by less than its rate (a fixed part besides the
// part that follows the rate) stays over after one lowering; the third
// encode, read off the line through the two before, lands under and close.
TEST(FitReencode, TheThirdEncodeFollowsHowTheEncoderAnswered) {
  const std::int64_t limit = 64 * MB;
  const auto plan = planFit(limit, k720pTenMinutes, "mp4");
  const double seconds = k720pTenMinutes.seconds;
  const double budget = static_cast<double>(limit) - plan.otherBytes;
  // Only a quarter of the rate's bytes follows the rate, so the size is linear in the rate but
  // moves at a quarter of its pace.
  const auto encoded = [&](double rate) {  // four fifths of the budget whatever the rate
    return static_cast<std::int64_t>(plan.otherBytes + budget * 0.8 + rate * seconds / 8 * 0.25);
  };
  const kx::fit::Encode first{plan.videoBitRate, encoded(plan.videoBitRate)};
  ASSERT_GT(first.bytes, limit);
  const kx::fit::Encode second{kx::fit::loweredVideoRate(plan, first, std::nullopt), 0};
  const kx::fit::Encode secondMade{second.videoBitRate, encoded(second.videoBitRate)};
  ASSERT_GT(secondMade.bytes, limit) << "the lowering by the ratio alone is enough for this encoder";
  // Given the earlier encode as well, the third rate comes from the straight line through the two
  // measured points, which for this linear encoder reaches the limit where the ratio alone fell
  // short.
  const double third = kx::fit::loweredVideoRate(plan, secondMade, first);
  EXPECT_LE(encoded(third), limit);
  EXPECT_GE(static_cast<double>(encoded(third)), static_cast<double>(limit) * 0.96);
  // Without the earlier encode it lowers by the ratio again, and is still over.
  EXPECT_GT(encoded(kx::fit::loweredVideoRate(plan, secondMade, std::nullopt)), limit);
}

TEST(FitNotice, TheSizeReachedIsCutNeverRoundedUpToTheLimit) {
  // The size is cut to one decimal, not rounded, so 24,999,999 bytes read 24.9 MB, never 25.0, and
  // never seem to equal the limit.
  EXPECT_EQ(kx::fit::reachedText(24'600'000, 25 * MB), "24.6 MB of 25 MB");
  EXPECT_EQ(kx::fit::reachedText(24'999'999, 25 * MB), "24.9 MB of 25 MB");
  EXPECT_EQ(kx::fit::reachedText(7'300'000, 8 * MB), "7.3 MB of 8 MB");
}

}  // namespace
