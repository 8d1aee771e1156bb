// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoration/color_text.h"

#include <cstdio>
#include <cstdlib>

namespace kx {

// The cast to unsigned makes -1 print as "&HFFFFFFFF"; 16 bytes hold "&H", eight digits and the
// terminator.
std::string Long2Hex(std::int32_t LongColor) {
  char text[16];
  std::snprintf(text, sizeof text, "&H%X", static_cast<std::uint32_t>(LongColor));
  return text;
}

// Example: (1, 2, 3) gives 1 + 512 + 196608 = 197121, which is "&H30201".
std::optional<std::string> RGB2Hex(std::int16_t r, std::int16_t g, std::int16_t b) {
  const auto inByte = [](std::int16_t c) { return c >= 0 && c <= 255; };
  if (!inByte(r) || !inByte(g) || !inByte(b)) return std::nullopt;
  return Long2Hex(r + 256 * g + 65536 * b);
}

// At most ten characters leaves room for eight hex digits; *end catches any trailing non-hex text,
// and "&HFFFFFFFF" reads back as -1.
std::optional<std::int32_t> hexTextToColor(const std::string& text) {
  if (text.size() < 3 || text.compare(0, 2, "&H") != 0 || text.size() > 10) return std::nullopt;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str() + 2, &end, 16);
  if (*end != '\0' || value > 0xFFFFFFFFul) return std::nullopt;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

}  // namespace kx
