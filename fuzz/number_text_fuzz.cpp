// SPDX-License-Identifier: GPL-3.0-or-later
// The number rule must never crash and must agree with itself: any text it
// accepts reads the same with blanks around it, and stays within 16 bits.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/number_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto value = kx::textToInt16(text);
  if (value) {
    const auto padded = kx::textToInt16(" " + text + "\t");
    if (!padded || *padded != *value) std::abort();
    const auto real = kx::textToReal(text);
    if (!real) std::abort();
    const auto rounded = kx::roundToInt16(*real);
    // Binary rounding may differ from the exact decimal rule only on ties
    // that the double cannot hold; the two never differ by more than one.
    if (!rounded || std::abs(*rounded - *value) > 1) std::abort();
  }
  return 0;
}
