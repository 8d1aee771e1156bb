// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/number_text.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "common/text.h"

namespace kx {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Splits "[sign]digits[.digits]" into its parts; false if the text is not of
// that form or holds no digit at all.
struct DecimalParts {
  bool negative = false;
  std::string_view whole;
  std::string_view fraction;
};

std::optional<DecimalParts> splitDecimal(std::string_view s) {
  DecimalParts parts;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    parts.negative = s.front() == '-';
    s.remove_prefix(1);
  }
  const auto point = s.find('.');
  parts.whole = s.substr(0, point);
  if (point != std::string_view::npos) parts.fraction = s.substr(point + 1);
  for (char c : parts.whole)
    if (!isDigit(c)) return std::nullopt;
  for (char c : parts.fraction)
    if (!isDigit(c)) return std::nullopt;
  if (parts.whole.empty() && parts.fraction.empty()) return std::nullopt;
  return parts;
}

}  // namespace

std::optional<std::int16_t> textToInt16(std::string_view text) {
  const auto parts = splitDecimal(trimmed(text));
  if (!parts) return std::nullopt;

  std::string_view whole = parts->whole;
  while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
  if (whole.size() > 6) return std::nullopt;  // far outside 16 bits
  long magnitude = 0;
  for (char c : whole) magnitude = magnitude * 10 + (c - '0');

  // Compare the fraction with one half exactly: above, below, or a tie.
  const std::string_view f = parts->fraction;
  bool roundUp = false;
  if (!f.empty() && f.front() >= '5') {
    const bool tie = f.front() == '5' && f.find_first_not_of('0', 1) == std::string_view::npos;
    roundUp = !tie || (magnitude % 2 == 1);
  }
  if (roundUp) ++magnitude;

  const long value = parts->negative ? -magnitude : magnitude;
  if (value < INT16_MIN || value > INT16_MAX) return std::nullopt;
  return static_cast<std::int16_t>(value);
}

std::optional<std::int16_t> roundToInt16(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double r = std::nearbyint(value);  // default rounding mode: halves to even
  if (r < INT16_MIN || r > INT16_MAX) return std::nullopt;
  return static_cast<std::int16_t>(r);
}

std::optional<double> textToReal(std::string_view text) {
  const std::string_view s = trimmed(text);
  if (!splitDecimal(s)) return std::nullopt;
  return std::strtod(std::string(s).c_str(), nullptr);
}

}  // namespace kx
