// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether a conversion that ended by itself (not stopped, not replaced)
// produced its file, and what to tell the user when it did not. The tool's own
// exit code alone is not enough: a tool that cannot be started gives the
// runner's 0, and a run whose tool outlived the end of its output gives
// kStillActive.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kx {

/// The last part of a conversion tool's output, kept for the failure message.
class OutputTail {
 public:
  static constexpr std::size_t kKeep = 2048;
  void append(std::string_view bytes);
  void clear() { text_.clear(); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

/// What is known when the conversion's run has returned.
struct ConversionEnd {
  std::int32_t exitCode = 0;   // the runner's result
  bool outputWritten = false;  // see outputWrittenSince
  std::string toolOutput;      // the last part of the tool's output
  /// The selected video's path when it no longer exists: the tool's own words
  /// would only name what its command held in the video's place.
  std::string missingVideo;
};

/// True when `path` is a regular file, not empty, last written at or after
/// `start`: a file left from an earlier conversion does not count.
bool outputWrittenSince(const std::string& path, std::chrono::system_clock::time_point start);

/// `text` with every `alias` replaced by `real`: the tool's messages name the
/// short aliases its command held, which mean nothing to the user. An empty
/// alias changes nothing.
std::string withRealPath(std::string text, std::string_view alias, std::string_view real);

/// nullopt for a finished conversion; otherwise the message to show. A failed
/// conversion is one whose tool exited with a code other than 0 (and other than
/// kStillActive, still running) or that left no fresh output file.
std::optional<std::string> conversionFailureMessage(const ConversionEnd& end);

}  // namespace kx
