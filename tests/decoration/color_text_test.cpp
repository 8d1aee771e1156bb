// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoration/color_text.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Long2Hex writes "&H" and upper-case hex digits with leading zeros dropped; -1 comes out as eight
// F digits, so a negative value is written as its 32-bit pattern rather than with a minus sign.
TEST(Long2Hex, UpperCaseHexWithoutLeadingZeros) {
  EXPECT_EQ(kx::Long2Hex(0), "&H0");
  EXPECT_EQ(kx::Long2Hex(255), "&HFF");
  EXPECT_EQ(kx::Long2Hex(16777215), "&HFFFFFF");
  EXPECT_EQ(kx::Long2Hex(0x808080), "&H808080");
  EXPECT_EQ(kx::Long2Hex(-1), "&HFFFFFFFF");
}

// RGB2Hex packs red into the low byte, green above it and blue on top: (1, 2, 3) makes 0x030201,
// written "&H30201" once the leading zero is dropped.
TEST(RGB2Hex, RedIsTheLowByte) {
  EXPECT_EQ(kx::RGB2Hex(128, 128, 128), "&H808080");
  EXPECT_EQ(kx::RGB2Hex(255, 0, 0), "&HFF");
  EXPECT_EQ(kx::RGB2Hex(0, 0, 0), "&H0");
  EXPECT_EQ(kx::RGB2Hex(0, 0, 255), "&HFF0000");
  EXPECT_EQ(kx::RGB2Hex(1, 2, 3), "&H30201");
}

// A component below 0 or above 255 gives an empty optional, not a clamped colour.
TEST(RGB2Hex, ComponentOutsideAByteFails) {
  EXPECT_FALSE(kx::RGB2Hex(256, 0, 0).has_value());
  EXPECT_FALSE(kx::RGB2Hex(0, -1, 0).has_value());
  EXPECT_FALSE(kx::RGB2Hex(0, 0, 300).has_value());
}

// hexTextToColor needs the "&H" prefix and then hex digits; bare "808080" or non-hex letters give
// no value.
TEST(HexTextToColor, ReadsBackWhatRGB2HexWrites) {
  EXPECT_EQ(kx::hexTextToColor(*kx::RGB2Hex(128, 128, 128)), 0x808080);
  EXPECT_EQ(kx::hexTextToColor("&H0"), 0);
  EXPECT_FALSE(kx::hexTextToColor("808080").has_value());
  EXPECT_FALSE(kx::hexTextToColor("&HXYZ").has_value());
}

// colorParts keeps only the low three bytes, so 0x7F030201 and 0x030201 both give (1, 2, 3), and
// -1 gives 255 for each part.
TEST(ColorParts, RedIsTheLowByteAndTheTopByteIsIgnored) {
  struct PartsCase {
    const char* name;
    std::int32_t color;
    kx::ColorParts parts;
  };
  const PartsCase cases[] = {
      {"black", 0, {0, 0, 0}},
      {"the window's grey", 0x808080, {128, 128, 128}},
      {"red alone", 0xFF, {255, 0, 0}},
      {"green alone", 0xFF00, {0, 255, 0}},
      {"blue alone", 0xFF0000, {0, 0, 255}},
      {"each byte its own", 0x030201, {1, 2, 3}},
      {"a top byte is no colour", 0x7F030201, {1, 2, 3}},
      {"a negative number keeps its low bytes", -1, {255, 255, 255}},
  };
  for (const PartsCase& row : cases) {
    const kx::ColorParts got = kx::colorParts(row.color);
    EXPECT_EQ(got, row.parts) << row.name << ": " << got.red << "," << got.green << "," << got.blue;
  }
  // Round trip through the colour text the window reads its background from.
  EXPECT_EQ(kx::colorParts(*kx::hexTextToColor(*kx::RGB2Hex(10, 20, 30))), (kx::ColorParts{10, 20, 30}));
}

}  // namespace
