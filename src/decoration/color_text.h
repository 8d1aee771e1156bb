// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace kx {

/// "&H" and the value in upper-case hexadecimal without leading zeros
/// (0 -> "&H0", 255 -> "&HFF"). A negative value is written as its 32-bit
/// two's complement, as the colour text has always shown it.
std::string Long2Hex(std::int32_t LongColor);

/// The colour r + 256 g + 65536 b as Long2Hex text; nullopt when a component
/// lies outside 0..255 (the overflow is the caller's to see).
std::optional<std::string> RGB2Hex(std::int16_t r, std::int16_t g, std::int16_t b);

/// Reads a colour text of the form "&H..." back into its number.
std::optional<std::int32_t> hexTextToColor(const std::string& text);

/// A colour's three components, each 0..255.
struct ColorParts {
  int red = 0;
  int green = 0;
  int blue = 0;
  friend bool operator==(const ColorParts&, const ColorParts&) = default;
};

/// The components of a colour number as RGB2Hex builds it: red in the low
/// byte, then green, then blue; the top byte is not part of the colour.
constexpr ColorParts colorParts(std::int32_t color) {
  const auto bits = static_cast<std::uint32_t>(color);
  return {static_cast<int>(bits & 0xFFU), static_cast<int>((bits >> 8) & 0xFFU), static_cast<int>((bits >> 16) & 0xFFU)};
}

}  // namespace kx
