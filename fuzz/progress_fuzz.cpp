// SPDX-License-Identifier: GPL-3.0-or-later
// Any conversion output: the progress value is cut without overrunning the
// chunk and the percentage never exceeds 100.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/text.h"
#include "conversion/conversion_progress.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The first 11 bytes stand for the duration text, the rest for the chunk.
  const std::string_view duration = text.substr(0, 11);
  const std::string_view chunk = text.size() > 11 ? text.substr(11) : std::string_view();
  const auto value = kx::progressTimeValue(chunk);
  if (!value) return 0;
  if (value->size() > chunk.size() || value->find(' ') != std::string::npos) std::abort();
  const auto reading = kx::readProgress(chunk, kx::hhmmssSeconds(duration));
  if (reading && (reading->percent < 0 || reading->percent > 100)) std::abort();
  return 0;
}
