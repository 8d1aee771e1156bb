// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What assistive technology is told about the window, as text: the names that
// change with the program's state and the announcements of a conversion. Plain
// C++, so that the tests can call it directly; the window only passes it on.

#include <cstdint>
#include <optional>
#include <string>

namespace kx {

/// The preview area's accessible name for the time bar's second:
/// "Preview of the video at 0:00:01" (hours unpadded, H:MM:SS).
std::string previewSpokenName(std::int32_t seconds);

/// The progress bar's accessible description: its text ("25%"), which the
/// value interface carries only as a number, then the running conversion's
/// time left and speed when they are known ("25% · 1 min 10 s left · 2.4x
/// real time").
std::string progressBarDescription(const std::string& barText, const std::string& runFacts = {});

/// When a conversion's progress is announced: at most once per tenth reached
/// (10 %, 20 %, ... 90 %; a jump over several tenths is one announcement of
/// the percentage shown), then once at its end or failure. A stopped or
/// replaced conversion says nothing more; nothing is said while none runs.
class ProgressSpeech {
 public:
  using Run = std::uint64_t;
  /// A conversion starts; its tenths are counted afresh. Its run number.
  Run started();
  /// The bar shows `percent`: "Conversion progress 34%" when it reaches a
  /// tenth not yet announced in this run, below 100 (the end speaks for 100).
  std::optional<std::string> shown(int percent);
  /// The running conversion ended without finishing its file.
  std::optional<std::string> failed();
  /// The user stopped it.
  void stopped();
  /// The conversion `run` has returned: "Conversion finished" when it is
  /// still the current one and neither failed nor was stopped.
  std::optional<std::string> returned(Run run);

 private:
  Run run_ = 0;
  bool running_ = false;
  int lastTenth_ = 0;
};

}  // namespace kx
