// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Target-size arithmetic: the size sliders, the typed size's range check and
// the preview steps of the typed size. Sizes are pixels; target sizes are
// 16-bit signed integers, rounded halves to even.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace kx {

/// A slider value v (0..100) stands for the factor (v + 50) / 100.
double sliderFactor(std::int32_t value);

/// The target size a slider writes: factor x original, halves to even;
/// nullopt when the result leaves 16 bits.
std::optional<std::int16_t> sliderTargetSize(std::int32_t value, std::int16_t original);

/// The preview area's side for a slider value: base preview side x factor.
double sliderPreviewSize(double base, std::int32_t value);

/// True when original / 2 <= typed <= 2 x original, compared as real numbers
/// (an odd original's lower limit ends in .5).
bool withinManualRange(std::int16_t original, std::int16_t typed);

/// The preview step (in 1/50 of the base preview) for a typed size: 50 / (original /
/// typed), halves to even, so typing the original size gives 50, the fitted
/// preview, wherever the sliders stand. nullopt when original or typed is 0
/// or the result leaves 16 bits.
std::optional<std::int16_t> manualPreviewStep(std::int16_t original, std::int16_t typed);

/// The preview area's side for a step: base x (step / 50).
double manualPreviewSize(double base, std::int32_t step);

/// The largest side typed in the size boxes: the largest 16-bit number.
inline constexpr std::int16_t kLargestTypedSide = std::numeric_limits<std::int16_t>::max();
/// The smallest side the preview shows, in pixels.
inline constexpr std::int16_t kSmallestPreviewedSide = 1;
/// The smallest side a conversion accepts, in pixels: the conversion makes an
/// odd side even by taking one off, so a side of 1 would become 0.
inline constexpr std::int16_t kSmallestConvertedSide = 2;

/// What the window says of a typed side outside smallest..kLargestTypedSide:
/// "The width must be a whole number of pixels from 2 to 32767." (`side` is
/// "width" or "height").
std::string sideOutOfRangeMessage(std::string_view side, std::int16_t smallest);

/// The typed side as the conversion reads it (a number, rounded halves to
/// even) when it lies from kSmallestConvertedSide to kLargestTypedSide;
/// nullopt for empty text, anything that is not a number, and a side outside
/// that range.
std::optional<std::int16_t> convertibleSide(std::string_view typed);

}  // namespace kx
