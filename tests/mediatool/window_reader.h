// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the window reads from the tool's text, through the window's own
// readers (src/probe, src/conversion), so that the tool is checked against
// what Kestrelix really takes from it.

#include <optional>
#include <string>
#include <string_view>

namespace kxtest {

struct ReadSize {
  std::string widthText;  // as cut from the text
  int width = -1;         // -1 when the width text is not a number
  int height = -1;
};

/// The duration text the window takes from a chunk; nullopt without "Duration".
std::optional<std::string> readDurationText(std::string_view chunk);

/// The size the window takes from a chunk; nullopt when it takes none (an
/// unknown format, no duration, unreadable duration fields, no size, or a
/// height that is not a number).
std::optional<ReadSize> readFrameSize(std::string_view chunk);

/// The progress value the window takes from a chunk; nullopt when it takes
/// none (no "time", or no blank after it, which leaves the value empty).
std::optional<std::string> readProgressValue(std::string_view chunk);

}  // namespace kxtest
