// SPDX-License-Identifier: GPL-3.0-or-later
#include "mediatool/write_failure.h"

#include <algorithm>

namespace kx::media {

namespace {

// FFmpeg may prefix its lines with "[component @ 0x…] ".
std::string_view withoutComponent(std::string_view line) {
  // Only a line that starts with '[' and holds "] " loses everything up to and including that "]
  // ". For example, "[mp4 @ 0x1] Error writing trailer of a.mp4" becomes "Error writing trailer of
  // a.mp4".
  if (line.starts_with('[')) {
    const auto close = line.find("] ");
    if (close != std::string_view::npos) line.remove_prefix(close + 2);
  }
  return line;
}

}  // namespace

bool reportsInputCutShort(std::string_view line, std::string_view input) {
  line = withoutComponent(line);
  // The input check requires text after "input: ", so "a.ts: Invalid data" matches for input
  // "a.ts", but "a.ts: " alone does not.
  if (line.find(": partial file") != std::string_view::npos || line.starts_with("Read error at pos.")) return true;
  // What FFmpeg says when reading its input fails: "input: reason".
  if (!input.empty() && line.size() > input.size() + 2 && line.starts_with(input) &&
      line.substr(input.size(), 2) == ": ")
    return true;
  return line.ends_with(": Input/output error");
}

bool endedShort(double expectedSeconds, double reachedSeconds) {
  // Written as !(x > 0) so that NaN, zero and negative lengths all return false.
  if (!(expectedSeconds > 0)) return false;
  const double missing = expectedSeconds - reachedSeconds;
  // For 100 s, min(5, 30) = 5 is allowed. For 10 s, max(1, 0.5) = 1 is allowed. For 1000 s,
  // min(50, 30) = 30 is allowed.
  const double allowed = std::max(1.0, std::min(0.05 * expectedSeconds, 30.0));
  return missing > allowed;
}

bool reportsUnfinishedOutput(std::string_view line) {
  line = withoutComponent(line);
  return line.starts_with("Error writing trailer of ") || line.starts_with("Error closing file ");
}

}  // namespace kx::media
