// SPDX-License-Identifier: GPL-3.0-or-later
// Any -progress output, cut into chunks anywhere: the media tool's progress
// reader writes the same lines whatever the cuts, every line ends in a
// newline, and the window's progress reader finds in each a number of seconds.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "conversion/conversion_progress.h"
#include "mediatool/progress_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t step = data[0] % 17 + 1;  // the first byte picks the chunk size
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  kx::media::ProgressReader whole, cut;
  const std::string all = whole.feed(text);
  std::string pieces;
  for (std::size_t at = 0; at < text.size(); at += step) pieces += cut.feed(text.substr(at, step));
  if (pieces != all) std::abort();

  for (std::size_t start = 0; start < all.size();) {
    const std::size_t nl = all.find('\n', start);
    if (nl == std::string::npos) std::abort();  // a line without its newline
    const std::string_view line = std::string_view(all).substr(start, nl + 1 - start);
    const auto value = kx::progressTimeValue(line);
    if (!value || value->empty()) std::abort();
    const auto reading = kx::readProgress(line, 10);
    if (!reading || !reading->seconds) std::abort();
    start = nl + 1;
  }
  return 0;
}
