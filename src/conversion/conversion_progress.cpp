// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/conversion_progress.h"

#include <cmath>

#include "common/number_text.h"
#include "common/text.h"
#include "common/tool_protocol.h"

namespace kx {

std::optional<std::string> progressTimeValue(std::string_view chunk) {
  const std::size_t p = findNoCase(chunk, protocol::kTimeWord);
  if (p == std::string_view::npos) return std::nullopt;

  // The tool writes "time=" and then the seconds: the value starts one
  // character past the word and ends at the next blank.
  const std::size_t start = p + protocol::kTimeKey.size();
  if (start >= chunk.size()) return std::string();
  const std::size_t blank = chunk.find(' ', start);
  if (blank == std::string_view::npos || blank <= start) return std::string();
  return std::string(chunk.substr(start, blank - start));
}

std::int16_t progressPercent(std::optional<double> seconds, std::int32_t totalSeconds) {
  if (totalSeconds == 0 || !seconds) return 0;
  const double share = *seconds * 100.0 / totalSeconds;
  // The bar shows 0 to 100 whatever the tool wrote: a time far past a short
  // duration shows 100 rather than failing the 16-bit reading, and a time
  // before the start (or a negative duration) shows 0.
  if (share > 100.0) return 100;
  if (share < 0.0) return 0;
  return roundToInt16(share).value_or(0);
}

std::optional<ProgressReading> readProgress(std::string_view chunk, std::optional<std::int32_t> durationSeconds) {
  const auto value = progressTimeValue(chunk);
  if (!value || !durationSeconds) return std::nullopt;
  ProgressReading reading;
  reading.seconds = textToReal(*value);
  reading.percent = progressPercent(reading.seconds, *durationSeconds);
  return reading;
}

std::string progressBarText(int percent) { return std::to_string(percent) + "%"; }

std::string progressLabelText(int percent) { return "Progress: " + progressBarText(percent); }

}  // namespace kx
