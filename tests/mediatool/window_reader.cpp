// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_reader.h"

#include "common/number_text.h"
#include "conversion/conversion_progress.h"
#include "probe/probe_output.h"

namespace kxtest {

// The text comes back exactly as durationTextIn cuts it, with nothing trimmed or checked.
std::optional<std::string> readDurationText(std::string_view chunk) { return kx::durationTextIn(chunk); }

// A size is taken only when the probe examination stopped at SizeTaken. The width is converted
// with textToInt16 only when the examination found it numeric, and is otherwise left at -1. The
// height is copied as examined.
std::optional<ReadSize> readFrameSize(std::string_view chunk) {
  const kx::ProbeExamination e = kx::examineProbeChunk(chunk);
  if (e.stop != kx::ProbeStop::SizeTaken) return std::nullopt;
  ReadSize size;
  size.widthText = e.widthText;
  const auto width = e.widthNumeric ? kx::textToInt16(e.widthText) : std::nullopt;
  size.width = width ? *width : -1;
  size.height = e.height;
  return size;
}

std::optional<std::string> readProgressValue(std::string_view chunk) {
  auto value = kx::progressTimeValue(chunk);
  // An empty value counts as taking none, so a missing "time" and an empty value both give
  // nullopt.
  if (value && value->empty()) return std::nullopt;
  return value;
}

}  // namespace kxtest
