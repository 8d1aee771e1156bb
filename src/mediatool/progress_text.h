// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Progress in the old FFmpeg form. Kestrelix takes the text between the first
// "time=" of a chunk and the next blank as seconds with a decimal point, so the
// tool writes "time=10.00 " and keeps the word out of everything else it writes.

#include <string>
#include <string_view>

namespace kx::media {

/// Collects FFmpeg's -progress output (key=value lines, one block per report,
/// each ending with "progress=continue" or "progress=end").
class ProgressReader {
 public:
  /// Feeds raw bytes; returns the legacy lines completed by them (zero or more,
  /// each ending in "\n"), e.g.
  /// "frame=  250 fps=120 q=2.0 size=    1024kB time=10.00 bitrate= 838.9kbits/s\n".
  std::string feed(std::string_view bytes);

  /// The output time of the last complete report, in seconds (0 before one).
  double reachedSeconds() const { return reached_; }

  /// Formats one block's values.
  static std::string legacyLine(const std::string& frame, const std::string& fps, const std::string& quality,
                                const std::string& totalBytes, const std::string& outTimeMicros,
                                const std::string& bitrate);

 private:
  void takeLine(std::string_view line, std::string& out);

  std::string pending_;
  double reached_ = 0;
  std::string frame_, fps_, quality_, totalBytes_, outTime_, bitrate_;
};

/// Any other line of text with every "time" (any case) broken up as "t-ime",
/// so that a warning can never be read as progress.
std::string withoutTimeWord(std::string_view line);

}  // namespace kx::media
