// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the conversion host shows in the main window, and the window's event
// pump it runs while it waits. The window implements it over its controls;
// tests record it. What to convert comes in a ConversionRequest.

#include <cstdint>
#include <optional>
#include <string>

#include "conversion/conversion_progress.h"

namespace kx {

/// How a conversion's run ended, for whoever follows it beyond the window's
/// own displays. A run replaced by a second Resize gets no end of its own.
struct ConversionResult {
  enum class End { Finished, Failed, Stopped };
  End end = End::Stopped;
  std::string message;     // why it failed (Failed only)
  std::string outputPath;  // the file it wrote, as the user knows it
  std::string videoPath;   // the source, likewise
  std::optional<std::int64_t> fitLimitBytes;  // the size it had to fit in, when Fit in was on
};

class ConversionView {
 public:
  virtual ~ConversionView() = default;

  // Written by the size evening and the progress display.
  virtual void setTextresw(const std::string& text) = 0;
  virtual void setTextresh(const std::string& text) = 0;
  /// The progress bar (pb2): its value and its text.
  virtual void setProgress(int value, const std::string& text) = 0;
  virtual void setLabel1(const std::string& caption) = 0;
  /// pbox takes the picture of pb[index].
  virtual void setRollPicture(int index) = 0;
  /// Processes the pending user-interface events once.
  virtual void pumpEvents() = 0;
  /// A modal message with one OK button, for a conversion that did not finish.
  virtual void showMessage(const std::string& text) = 0;
  /// Bar and label at 0: a conversion starts from there, and a failed one
  /// goes back there.
  void showProgressReset() {
    setProgress(0, progressBarText(0));
    setLabel1(progressLabelText(0));
  }

  // The run's course: a tool started on a video of that many seconds (none
  // when unknown), its time values as it goes (seconds of the video), and its
  // end, told before any message about it.
  virtual void conversionStarted(std::optional<std::int32_t> /*durationSeconds*/) {}
  virtual void conversionProgressed(double /*videoSeconds*/) {}
  virtual void conversionEnded(const ConversionResult& /*result*/) {}
};

}  // namespace kx
