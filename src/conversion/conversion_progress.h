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

/// seconds * 100 / totalSeconds rounded to the nearest integer, halves to
/// even, and kept within 0..100. 0 when seconds is none (the value was empty or
/// not a number) or totalSeconds is 0.
std::int16_t progressPercent(std::optional<double> seconds, std::int32_t totalSeconds);

/// What one output chunk does to the displays.
struct ProgressReading {
  std::int16_t percent = 0;       // of the duration, for the bar and the label
  std::optional<double> seconds;  // the time value as a number, when it is one
};

/// Reads the chunk's time value against the probed duration in whole seconds.
/// nullopt when the chunk holds no "time", or when there is no duration (the
/// probe's was not of the form "HH:MM:SS"): the displays keep their state.
std::optional<ProgressReading> readProgress(std::string_view chunk, std::optional<std::int32_t> durationSeconds);

/// The progress bar's text ("37%") and the progress label's caption
/// ("Progress: 37%").
std::string progressBarText(int percent);
std::string progressLabelText(int percent);

}  // namespace kx
