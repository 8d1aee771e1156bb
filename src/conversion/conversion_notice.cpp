// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/conversion_notice.h"

#include <cstdio>

#include "sizing/fit_plan.h"

namespace kx {

std::string fileSizeText(std::uintmax_t bytes) {
  char text[64];
  const double b = static_cast<double>(bytes);
  if (bytes < 1000) {
    std::snprintf(text, sizeof text, "%ju bytes", bytes);
  } else if (b < 999.5e3) {
    std::snprintf(text, sizeof text, "%.0f kB", b / 1e3);
  } else if (b < 9.95e6) {
    std::snprintf(text, sizeof text, "%.1f MB", b / 1e6);
  } else if (b < 999.5e6) {
    std::snprintf(text, sizeof text, "%.0f MB", b / 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.1f GB", b / 1e9);
  }
  return text;
}

std::string finishedNoticeBody(std::string_view outputName, std::uintmax_t outputBytes,
                               std::uintmax_t videoBytes) {
  // The dash is U+2014, written as an escape so the notice carries it as UTF-8.
  return std::string(outputName) + " \u2014 " + fileSizeText(outputBytes) + " (was " +
         fileSizeText(videoBytes) + ")";
}

std::string fittedNoticeBody(std::string_view outputName, std::uintmax_t outputBytes, std::int64_t limitBytes) {
  return std::string(outputName) + " \u2014 " + fit::reachedText(static_cast<std::int64_t>(outputBytes), limitBytes);
}

}  // namespace kx
