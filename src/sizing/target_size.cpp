// SPDX-License-Identifier: GPL-3.0-or-later
#include "sizing/target_size.h"

#include "common/number_text.h"

namespace kx {

// Value 0 gives 0.5, 50 gives 1.0 and 100 gives 1.5.
double sliderFactor(std::int32_t value) { return (value + 50) / 100.0; }

std::optional<std::int16_t> sliderTargetSize(std::int32_t value, std::int16_t original) {
  // For example, value 75 on an original of 720 gives 1.25 x 720 = 900.
  return roundToInt16(sliderFactor(value) * original);
}

double sliderPreviewSize(double base, std::int32_t value) { return base * sliderFactor(value); }

bool withinManualRange(std::int16_t original, std::int16_t typed) {
  // Compared as doubles, so an original of 5 takes 3 but not 2, its lower limit being 2.5.
  return typed >= original / 2.0 && typed <= 2.0 * original;
}

std::optional<std::int16_t> manualPreviewStep(std::int16_t original, std::int16_t typed) {
  // The step of the preview as fitted: the typed size is measured against the
  // original, never against what a slider shows.
  constexpr double kFitted = 50;
  // Either one being zero would make a division below by zero.
  if (original == 0 || typed == 0) return std::nullopt;
  const double ratio = static_cast<double>(original) / typed;
  // Original 1280 typed 640 gives ratio 2, so step 25: half the base preview.
  return roundToInt16(kFitted / ratio);
}

double manualPreviewSize(double base, std::int32_t step) { return base * (step / 50.0); }

std::string sideOutOfRangeMessage(std::string_view side, std::int16_t smallest) {
  return "The " + std::string(side) + " must be a whole number of pixels from " + std::to_string(smallest) +
         " to " + std::to_string(kLargestTypedSide) + ".";
}

std::optional<std::int16_t> convertibleSide(std::string_view typed) {
  const auto side = textToInt16(typed);
  // Text that textToInt16 rejects stays nullopt; a number below 2, negatives included, is refused
  // too.
  if (!side || *side < kSmallestConvertedSide) return std::nullopt;
  return side;
}

}  // namespace kx
