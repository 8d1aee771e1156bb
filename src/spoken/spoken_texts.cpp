// SPDX-License-Identifier: GPL-3.0-or-later
#include "spoken/spoken_texts.h"

#include <cstdio>

#include "conversion/conversion_progress.h"

namespace kx {

std::string previewSpokenName(std::int32_t seconds) {
  if (seconds < 0) seconds = 0;
  char clock[32];
  // 3725 seconds reads "1:02:05".
  std::snprintf(clock, sizeof clock, "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return std::string("Preview of the video at ") + clock;
}

std::string progressBarDescription(const std::string& barText, const std::string& runFacts) {
  // Without run facts, no separator is left dangling after the bar text.
  return runFacts.empty() ? barText : barText + " \u00b7 " + runFacts;
}

ProgressSpeech::Run ProgressSpeech::started() {
  running_ = true;
  lastTenth_ = 0;
  // The new run number makes returned() ignore any earlier run that returns late.
  return ++run_;
}

std::optional<std::string> ProgressSpeech::shown(int percent) {
  if (!running_ || percent >= 100) return std::nullopt;
  const int tenth = percent / 10;
  // Percent 34 is tenth 3: spoken if the last tenth was 1 or 2, then silent at 38; below 10
  // nothing is said, as lastTenth_ starts at 0.
  if (tenth <= lastTenth_) return std::nullopt;
  lastTenth_ = tenth;
  return "Conversion progress " + progressBarText(percent);
}

std::optional<std::string> ProgressSpeech::failed() {
  if (!running_) return std::nullopt;
  // Clearing running_ keeps the later returned() of this run silent.
  running_ = false;
  return std::string("Conversion failed");
}

void ProgressSpeech::stopped() { running_ = false; }

std::optional<std::string> ProgressSpeech::returned(Run run) {
  if (run != run_ || !running_) return std::nullopt;
  running_ = false;
  return std::string("Conversion finished");
}

}  // namespace kx
