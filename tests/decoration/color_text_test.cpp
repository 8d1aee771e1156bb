// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoration/color_text.h"

#include <gtest/gtest.h>

namespace {

TEST(Long2Hex, UpperCaseHexWithoutLeadingZeros) {
  EXPECT_EQ(kx::Long2Hex(0), "&H0");
  EXPECT_EQ(kx::Long2Hex(255), "&HFF");
  EXPECT_EQ(kx::Long2Hex(16777215), "&HFFFFFF");
  EXPECT_EQ(kx::Long2Hex(0x808080), "&H808080");
  EXPECT_EQ(kx::Long2Hex(-1), "&HFFFFFFFF");
}

TEST(RGB2Hex, RedIsTheLowByte) {
  EXPECT_EQ(kx::RGB2Hex(128, 128, 128), "&H808080");
  EXPECT_EQ(kx::RGB2Hex(255, 0, 0), "&HFF");
  EXPECT_EQ(kx::RGB2Hex(0, 0, 0), "&H0");
  EXPECT_EQ(kx::RGB2Hex(0, 0, 255), "&HFF0000");
  EXPECT_EQ(kx::RGB2Hex(1, 2, 3), "&H30201");
}

TEST(RGB2Hex, ComponentOutsideAByteFails) {
  EXPECT_FALSE(kx::RGB2Hex(256, 0, 0).has_value());
  EXPECT_FALSE(kx::RGB2Hex(0, -1, 0).has_value());
  EXPECT_FALSE(kx::RGB2Hex(0, 0, 300).has_value());
}

TEST(HexTextToColor, ReadsBackWhatRGB2HexWrites) {
  EXPECT_EQ(kx::hexTextToColor(*kx::RGB2Hex(128, 128, 128)), 0x808080);
  EXPECT_EQ(kx::hexTextToColor("&H0"), 0);
  EXPECT_FALSE(kx::hexTextToColor("808080").has_value());
  EXPECT_FALSE(kx::hexTextToColor("&HXYZ").has_value());
}

}  // namespace
