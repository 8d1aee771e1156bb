// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small text helpers over bytes. Letter case is the C library's (std::tolower),
// one byte at a time: names and paths pass through unchanged but for their
// letters.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kx {

/// The blanks that number texts allow around them.
inline constexpr std::string_view kBlanks = " \t";

/// `text` without the characters of `blanks` at either end ("" when it holds
/// nothing else).
std::string_view trimmed(std::string_view text, std::string_view blanks = kBlanks);

/// `text` without the characters of `blanks` at its start.
std::string_view trimmedFront(std::string_view text, std::string_view blanks = kBlanks);

/// `c` in lower case.
char lowered(char c);

/// `text` with every letter in lower case.
std::string lowered(std::string_view text);

/// True when the two texts are the same but for letter case.
bool equalsNoCase(std::string_view a, std::string_view b);
bool startsWithNoCase(std::string_view text, std::string_view start);
bool endsWithNoCase(std::string_view text, std::string_view end);

/// Where `word` first occurs in `text` at or after `from`, letter case
/// ignored, as std::string_view::find counts (an empty word is found at
/// `from` while `from` lies within the text or at its end); npos if absent.
std::size_t findNoCase(std::string_view text, std::string_view word, std::size_t from = 0);

/// Whole seconds of a time "HH:MM:SS" (anything may follow, such as ".xx"):
/// the two-character fields at 0, 3 and 6, each read as textToInt16 reads
/// (blanks, a sign and a decimal point allowed), added in 32 bits; nullopt
/// when a field is missing or not a number.
std::optional<std::int32_t> hhmmssSeconds(std::string_view text);

/// Writes all of `data` to `fd`, again after an interrupted or partial write;
/// false when a write fails or writes nothing (the rest is then not written).
bool writeAll(int fd, std::string_view data);

}  // namespace kx
