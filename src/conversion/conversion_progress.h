// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading the conversion tool's progress: the "time" value of an output chunk
// and its share of the video's duration. Pure functions over text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kx {

/// The value of the first "time" in the chunk (letter case ignored): the text
/// from the fifth character after the start of "time" (past "time=") up to the
/// next blank. "" when no blank follows in the chunk. nullopt when the chunk
/// holds no "time" at all (the chunk is then ignored).
std::optional<std::string> progressTimeValue(std::string_view chunk);

/// value * 100 / totalSeconds rounded to the nearest integer, halves to even,
/// and kept within 0..100. 0 when the value is empty or not a number, or
/// totalSeconds is 0.
std::int16_t progressPercent(std::string_view value, std::int32_t totalSeconds);

/// What one time value does to the displays: the percentage of `duration`
/// ("HH:MM:SS.xx", read by hhmmssSeconds in common/text.h) to show, or
/// nullopt when the displays keep their state because the duration is not of
/// that form.
std::optional<std::int16_t> progressForValue(std::string_view value, std::string_view duration);

/// The progress bar's text ("37%") and the progress label's caption
/// ("Progress: 37%").
std::string progressBarText(int percent);
std::string progressLabelText(int percent);

}  // namespace kx
