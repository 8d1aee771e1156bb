// SPDX-License-Identifier: GPL-3.0-or-later
// Any probe text: the examination never crashes, and what it reports hangs
// together (a size only with a duration, a numeric width only with a size).
// A signed field ("00:-9:23.00") gives a negative duration by the number rule;
// the time bar refuses such a maximum, so it is no fault here.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "probe/probe_output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view chunk(reinterpret_cast<const char*>(data), size);
  const auto e = kx::examineProbeChunk(chunk);
  if (e.unknownFormat && e.stop != kx::ProbeStop::UnknownFormat) std::abort();
  if (e.stop == kx::ProbeStop::SizeTaken) {
    if (!e.durationText || !e.durationSeconds) std::abort();
    if (e.widthText.size() > 9) std::abort();  // cut from a 9-character window
  } else if (e.widthNumeric) {
    std::abort();
  }
  return 0;
}
