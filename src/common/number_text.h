// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one rule for numbers in Kestrelix: a number read from text, or a real
// number rounded to a whole one, is a 16-bit signed integer, and a half goes to
// the even neighbour (640.5 -> 640, 641.5 -> 642).

#include <cstdint>
#include <optional>
#include <string_view>

namespace kx {

/// Reads text such as "640", " -12 ", "+7", "640.5" or ".5": optional blanks
/// (spaces, tabs), an optional sign, decimal digits with at most one decimal
/// point, optional blanks. Rounds halves to even, exactly (no binary floating
/// point). Returns nullopt for empty text, anything else, or a rounded value
/// outside -32768..32767.
std::optional<std::int16_t> textToInt16(std::string_view text);

/// Rounds a real number to the nearest integer, halves to even. nullopt when the
/// result lies outside -32768..32767 or the value is not finite.
std::optional<std::int16_t> roundToInt16(double value);

/// Reads a decimal real number with a point as separator ("10.00", " 5 ",
/// "-1.5"), blanks around allowed; nullopt for anything else. Used where the
/// system reads a real value from text before its own arithmetic.
std::optional<double> textToReal(std::string_view text);

}  // namespace kx
