// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/time_string.h"

#include <cstdio>

namespace kx {

std::string TimeString(std::int32_t Seconds) {
  // The time bar never goes below 1; a negative value is shown as its
  // magnitude with a sign rather than as nonsense fields.
  const bool negative = Seconds < 0;
  const std::int64_t s = negative ? -static_cast<std::int64_t>(Seconds) : Seconds;
  const std::int64_t hours = s / 3600;
  const std::int64_t minutes = s / 60 - 60 * hours;
  const std::int64_t seconds = s % 60;
  char text[32];
  std::snprintf(text, sizeof text, "%s%lld:%02lld.%02lld", negative ? "-" : "",
                static_cast<long long>(hours), static_cast<long long>(minutes),
                static_cast<long long>(seconds));
  return text;
}

}  // namespace kx
