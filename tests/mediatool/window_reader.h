#pragma once
// What Kestrelix reads from the tool's text, written out as plainly as its own
// reader works, so that tests check the tool against that reader and not
// against the tool's own idea of its output.

#include <optional>
#include <string>
#include <string_view>

namespace kxtest {

struct ReadSize {
  std::string widthText;  // as cut from the text
  int width = -1;         // -1 when the width text is not a number
  int height = -1;
};

/// "Duration", two characters, then the 11 characters taken as HH:MM:SS.xx.
std::optional<std::string> readDurationText(std::string_view chunk);

/// The first "video" after "Duration", the first "x" within its next 40
/// characters, 4 characters either side of it, blanks trimmed, a comma after
/// the height dropped. nullopt when no height is found.
std::optional<ReadSize> readFrameSize(std::string_view chunk);

/// The text after the first "time=" of a chunk up to the next blank, as the
/// progress display takes it; nullopt without "time" or a following blank.
std::optional<std::string> readProgressValue(std::string_view chunk);

}  // namespace kxtest
