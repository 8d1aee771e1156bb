// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

// One row of the table; the row's name becomes the test name, and an empty expected value means
// the text must be refused.
struct TextCase {
  const char* name;
  const char* text;
  std::optional<int> expected;
};

class TextToInt16 : public ::testing::TestWithParam<TextCase> {};

// Whether a value came back is compared first, so a refusal is never dereferenced; the number
// itself is checked only when both sides hold one.
TEST_P(TextToInt16, ReadsByTheSixteenBitHalfEvenRule) {
  const auto& c = GetParam();
  const auto got = kx::textToInt16(c.text);
  ASSERT_EQ(got.has_value(), c.expected.has_value()) << "text: '" << c.text << "'";
  if (got) {
    EXPECT_EQ(*got, *c.expected);
  }
}

// Ties go to the even neighbour, and anything past the tie rounds away from it: "2.5000" gives 2,
// while "2.50001" gives 3. The range is checked after rounding, so "32767.4" gives 32767, but
// "32767.5" rounds to 32768 and is refused. Any text that is more than one signed, optionally
// fractional decimal between blanks is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, TextToInt16,
    ::testing::Values(
        TextCase{"plain", "640", 640}, TextCase{"blanksAround", "  480\t ", 480},
        TextCase{"plusSign", "+7", 7}, TextCase{"negative", "-3", -3},
        TextCase{"halfGoesDownToEven", "640.5", 640}, TextCase{"halfGoesUpToEven", "641.5", 642},
        TextCase{"aboveHalfRoundsUp", "640.51", 641}, TextCase{"longTieStillTie", "2.5000", 2},
        TextCase{"tieThenDigitIsAboveHalf", "2.50001", 3}, TextCase{"belowHalf", "2.4999", 2},
        TextCase{"negativeHalfToEven", "-2.5", -2}, TextCase{"negativeOddHalf", "-3.5", -4},
        TextCase{"leadingPoint", ".5", 0}, TextCase{"trailingPoint", "12.", 12},
        TextCase{"leadingZeros", "000000012", 12}, TextCase{"maximum", "32767", 32767},
        TextCase{"minimum", "-32768", -32768}, TextCase{"roundsIntoRange", "32767.4", 32767},
        TextCase{"roundsOutOfRange", "32767.5", std::nullopt},
        TextCase{"overflow", "32768", std::nullopt}, TextCase{"underflow", "-32769", std::nullopt},
        TextCase{"hugeNumber", "99999999999999999999", std::nullopt},
        TextCase{"empty", "", std::nullopt}, TextCase{"blanksOnly", "   ", std::nullopt},
        TextCase{"letters", "abc", std::nullopt}, TextCase{"trailingLetters", "640px", std::nullopt},
        TextCase{"innerBlank", "6 40", std::nullopt}, TextCase{"twoPoints", "1.2.3", std::nullopt},
        TextCase{"signOnly", "-", std::nullopt}, TextCase{"pointOnly", ".", std::nullopt},
        TextCase{"comma", "640,", std::nullopt}, TextCase{"twoSigns", "+-1", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// -0.5 lies halfway between -1 and 0, and 0 is the even one, so the result is 0; -1.5 goes to -2
// in the same way.
TEST(RoundToInt16, HalvesGoToTheEvenNeighbour) {
  EXPECT_EQ(kx::roundToInt16(320.5), 320);
  EXPECT_EQ(kx::roundToInt16(321.5), 322);
  EXPECT_EQ(kx::roundToInt16(367.2), 367);
  EXPECT_EQ(kx::roundToInt16(-0.5), 0);
  EXPECT_EQ(kx::roundToInt16(-1.5), -2);
}

// -32768.5 is a tie between -32769 and -32768; the even one, -32768, is in range and is kept.
// 32767.5 rounds to 32768 and fails.
TEST(RoundToInt16, OutOfRangeAndNonFiniteFail) {
  EXPECT_FALSE(kx::roundToInt16(32767.5).has_value());
  EXPECT_FALSE(kx::roundToInt16(-32769.0).has_value());
  EXPECT_FALSE(kx::roundToInt16(NAN).has_value());
  EXPECT_FALSE(kx::roundToInt16(INFINITY).has_value());
  EXPECT_EQ(kx::roundToInt16(-32768.5), -32768);
}

// A clock text such as "00:01:05.20" and the exponent form "1e3" are both refused, while blanks
// around a number are allowed.
TEST(TextToReal, AcceptsOnlyPlainDecimals) {
  EXPECT_DOUBLE_EQ(*kx::textToReal("10.00"), 10.0);
  EXPECT_DOUBLE_EQ(*kx::textToReal(" 5 "), 5.0);
  EXPECT_FALSE(kx::textToReal("00:01:05.20").has_value());
  EXPECT_FALSE(kx::textToReal("").has_value());
  EXPECT_FALSE(kx::textToReal("1e3").has_value());
}

}  // namespace
