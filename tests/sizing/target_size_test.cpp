// SPDX-License-Identifier: GPL-3.0-or-later
#include "sizing/target_size.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct SliderRow {
  const char* name;
  std::int32_t value;
  std::int16_t original;
  std::int16_t target;
};

class SliderTarget : public testing::TestWithParam<SliderRow> {};

// The target is the original times 0.5 + value/100, rounded to the nearest whole number with
// halves to even: 720 at 1 is 367.2, so 367; 641 at 0 is 320.5, so 320; 643 at 0 is 321.5, so 322.
TEST_P(SliderTarget, IsTheFactorOfTheOriginalHalvesToEven) {
  const SliderRow& row = GetParam();
  EXPECT_EQ(kx::sliderTargetSize(row.value, row.original), row.target);
}

INSTANTIATE_TEST_SUITE_P(
    Sliders, SliderTarget,
    testing::Values(SliderRow{"w1280_at_0_is_half", 0, 1280, 640},
                    SliderRow{"w1280_at_25", 25, 1280, 960},
                    SliderRow{"w1280_at_50_is_original", 50, 1280, 1280},
                    SliderRow{"w1280_at_75", 75, 1280, 1600},
                    SliderRow{"w1280_at_100_is_one_and_a_half", 100, 1280, 1920},
                    SliderRow{"h720_at_1_rounds_367_2_down", 1, 720, 367},
                    SliderRow{"w641_at_0_half_goes_down_to_even_320", 0, 641, 320},
                    SliderRow{"w643_at_0_half_goes_up_to_even_322", 0, 643, 322}),
    [](const testing::TestParamInfo<SliderRow>& info) { return std::string(info.param.name); });

TEST(SliderTarget, ResultsBeyond16BitsAreRefused) {
  // At 100, 30000 would become 45000, beyond the 16-bit 32767, so no size is given.
  EXPECT_EQ(kx::sliderTargetSize(100, 30000), std::nullopt);
  EXPECT_EQ(kx::sliderTargetSize(0, 32767), 16384);  // 16383.5 to the even 16384
}

TEST(SliderPreview, ScalesTheBasePreviewByTheSameFactor) {
  // The preview uses the same factor on its base size: 240 at 0 gives 120 and at 100 gives 360.
  EXPECT_DOUBLE_EQ(kx::sliderPreviewSize(240, 0), 120);
  EXPECT_DOUBLE_EQ(kx::sliderPreviewSize(240, 50), 240);
  EXPECT_DOUBLE_EQ(kx::sliderPreviewSize(240, 100), 360);
  EXPECT_DOUBLE_EQ(kx::sliderPreviewSize(112.5, 1), 57.375);  // not rounded
}

// Both ends are inclusive and taken as real numbers: half of 641 is 320.5, so 320 is outside and
// 321 inside; twice 720 is 1440, so 1441 is outside.
TEST(ManualRange, IncludesHalfAndDoubleAsRealLimits) {
  const struct {
    const char* name;
    std::int16_t original, typed;
    bool within;
  } rows[] = {
      {"half of 1280 included", 1280, 640, true},
      {"double of 1280 included", 1280, 2560, true},
      {"one below half", 1280, 639, false},
      {"one above double of 720", 720, 1441, false},
      {"half of odd 641 is 320.5: 320 below", 641, 320, false},
      {"321 above 320.5", 641, 321, true},
      {"zero typed", 1280, 0, false},
      {"negative typed", 1280, -640, false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(kx::withinManualRange(row.original, row.typed), row.within) << row.name;
}

TEST(ManualPreviewStep, IsTheTypedSizeRelativeToTheOriginalInFiftieths) {
  // The step is typed/original × 50 with halves to even: 960 of 1280 gives 37.5, so 38; 32767 over
  // an original of 1 would give 1,638,350, beyond 16 bits.
  const struct {
    const char* name;
    std::int16_t original, typed;
    std::optional<std::int16_t> step;
  } rows[] = {
      {"typed 960 of 1280: 37.5 to even 38", 1280, 960, 38},
      {"typed 540 of 720: 38", 720, 540, 38},
      {"typed original gives the fitted 50", 1280, 1280, 50},
      {"typed odd original gives 50", 641, 641, 50},
      {"typed double gives 100", 1280, 2560, 100},
      {"typed half gives 25", 1280, 640, 25},
      {"zero original refused", 0, 640, std::nullopt},
      {"zero typed refused", 1280, 0, std::nullopt},
      {"step beyond 16 bits refused", 1, 32767, std::nullopt},
  };
  for (const auto& row : rows)
    EXPECT_EQ(kx::manualPreviewStep(row.original, row.typed), row.step) << row.name;
}

TEST(ManualPreviewSize, MovesInFiftiethsOfTheBasePreview) {
  // The preview is base × step / 50, so step 38 on 240 gives 182.4; step 25 gives half, as slider
  // value 0 does, though the two scales differ elsewhere.
  EXPECT_DOUBLE_EQ(kx::manualPreviewSize(240, 50), 240);
  EXPECT_DOUBLE_EQ(kx::manualPreviewSize(240, 25), 120);
  EXPECT_DOUBLE_EQ(kx::manualPreviewSize(240, 38), 182.4);
  EXPECT_DOUBLE_EQ(kx::manualPreviewSize(135, 100), 270);
}

// Blanks around the number are trimmed and halves go to even, so " 640.5 " gives 640; 1 is refused
// because making it even gives 0, and 0.4 because it rounds to 0.
TEST(ConvertibleSide, AcceptsNumbersFromTwoTo32767AsTheConversionReadsThem) {
  const struct {
    const char* name;
    const char* typed;
    std::optional<std::int16_t> side;
  } rows[] = {
      {"a plain size", "1280", 1280},
      {"smallest side that stays above 0 when made even", "2", 2},
      {"largest 16-bit side", "32767", 32767},
      {"blanks around and a half rounded to even", " 640.5 ", 640},
      {"empty", "", std::nullopt},
      {"only blanks", "   ", std::nullopt},
      {"not a number", "12a", std::nullopt},
      {"blank inside", "7 20", std::nullopt},
      {"1 would be made even to 0", "1", std::nullopt},
      {"rounds to 0", "0.4", std::nullopt},
      {"zero", "0", std::nullopt},
      {"negative", "-640", std::nullopt},
      {"beyond 16 bits", "32768", std::nullopt},
      {"far beyond", "100000", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(kx::convertibleSide(row.typed), row.side) << row.name;
}

}  // namespace
