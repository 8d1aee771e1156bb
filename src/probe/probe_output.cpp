// SPDX-License-Identifier: GPL-3.0-or-later
#include "probe/probe_output.h"

#include <algorithm>

#include "common/number_text.h"
#include "common/text.h"
#include "common/tool_protocol.h"

namespace kx {
namespace {

// The characters from index `from` (which may lie before 0) for `count`
// characters, cut to what the text holds.
std::string_view cut(std::string_view text, long from, long count) {
  if (from < 0) {
    count += from;
    from = 0;
  }
  if (count <= 0 || static_cast<std::size_t>(from) >= text.size()) return {};
  return text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(count));
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a run of digits, held at one past 999999999 so that no run
// overflows; 0 for an empty run.
long digitsValue(std::string_view digits) {
  long value = 0;
  for (const char c : digits) value = std::min(value * 10 + (c - '0'), 1000000000L);
  return value;
}

// Cuts the size from the text that follows "Duration"; fills the size fields
// and the stop reason of `result`.
void cutSize(std::string_view conout, std::size_t durationAt, ProbeExamination& result) {
  // The tail leaves out the chunk's last character.
  const std::string_view tail = conout.substr(durationAt, conout.size() - durationAt - 1);
  const std::size_t v = findNoCase(tail, protocol::kVideoWord);
  if (v == std::string_view::npos) {
    result.stop = ProbeStop::NoVideo;
    return;
  }
  const std::string_view piece = tail.substr(v, protocol::kSizePieceLength);
  const std::string_view kSeparator(&protocol::kSizeSeparator, 1);
  const std::size_t x = findNoCase(piece, kSeparator);
  if (x == std::string_view::npos) {
    result.stop = ProbeStop::NoSizeSeparator;
    return;
  }
  // The whole numbers either side of the "x": a side longer than the window's
  // reach below would be misread, so it is refused.
  {
    const std::size_t xAt = v + x;
    std::size_t widthStart = xAt;
    while (widthStart > 0 && isDigit(tail[widthStart - 1])) --widthStart;
    std::size_t heightEnd = xAt + 1;
    while (heightEnd < tail.size() && isDigit(tail[heightEnd])) ++heightEnd;
    const long width = digitsValue(tail.substr(widthStart, xAt - widthStart));
    const long height = digitsValue(tail.substr(xAt + 1, heightEnd - xAt - 1));
    if (width > protocol::kLargestSide || height > protocol::kLargestSide) {
      result.fullWidth = width;
      result.fullHeight = height;
      result.stop = ProbeStop::SizeBeyondLimit;
      return;
    }
  }
  // At most kSizeSideReach characters either side of the "x": a two-digit
  // width comes with what stands before it.
  constexpr long kReach = protocol::kSizeSideReach;
  constexpr long kWindow = protocol::kSizeWindowLength;
  const std::string_view window = trimmed(cut(piece, static_cast<long>(x) - kReach, kWindow), " ");
  const std::size_t x2 = findNoCase(window, kSeparator);
  const std::string_view widthText = window.substr(0, x2);
  std::string_view heightText = window.substr(x2 + 1);
  if (!heightText.empty() && heightText.back() == ',') heightText.remove_suffix(1);
  const auto height = textToInt16(heightText);
  if (!height) {
    result.stop = ProbeStop::HeightNotNumber;
    return;
  }
  result.widthText = std::string(widthText);
  result.height = *height;
  result.widthNumeric = textToInt16(widthText).has_value();
  result.stop = ProbeStop::SizeTaken;
}

}  // namespace

bool mentionsFlv(std::string_view conout) { return findNoCase(conout, "flv") != std::string_view::npos; }

bool reportsUnknownFormat(std::string_view checkdata) {
  return findNoCase(checkdata, protocol::kUnknownFormat) != std::string_view::npos;
}

std::string sizeBeyondLimitMessage(long width, long height) {
  const std::string limit = std::to_string(protocol::kLargestSide);
  return "This video is " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels: Kestrelix reads sizes of up to " + limit + " x " + limit + " pixels.";
}

std::optional<std::string> durationTextIn(std::string_view outstr) {
  const std::size_t p = findNoCase(outstr, protocol::kDurationWord);
  if (p == std::string_view::npos) return std::nullopt;
  return std::string(cut(outstr, static_cast<long>(p + protocol::kDurationLabel.size()),
                         static_cast<long>(protocol::kDurationTextLength)));
}

ProbeExamination examineProbeChunk(std::string_view conout) {
  ProbeExamination result;
  result.flv = mentionsFlv(conout);
  if (reportsUnknownFormat(conout)) {
    result.unknownFormat = true;
    result.stop = ProbeStop::UnknownFormat;
    return result;
  }
  result.durationText = durationTextIn(conout);
  if (!result.durationText) {
    result.stop = ProbeStop::NoDuration;
    return result;
  }
  result.durationSeconds = hhmmssSeconds(*result.durationText);
  if (!result.durationSeconds) {
    result.stop = ProbeStop::DurationFailed;
    return result;
  }
  cutSize(conout, findNoCase(conout, protocol::kDurationWord), result);
  return result;
}

}  // namespace kx
