// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/text.h"

#include <errno.h>
#include <unistd.h>

#include <cctype>

#include "common/number_text.h"

namespace kx {

// Returns a view into `text`, not a copy, that runs from the first to the last character not in
// `blanks`; " 12 " gives "12".
std::string_view trimmed(std::string_view text, std::string_view blanks) {
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string_view trimmedFront(std::string_view text, std::string_view blanks) {
  const std::size_t first = text.find_first_not_of(blanks);
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// The cast to unsigned char keeps bytes above 127 from reaching std::tolower as negative values,
// which it does not accept.
char lowered(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lowered(c);
  return out;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowered(a[i]) != lowered(b[i])) return false;
  return true;
}

bool startsWithNoCase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && equalsNoCase(text.substr(0, start.size()), start);
}

bool endsWithNoCase(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && equalsNoCase(text.substr(text.size() - end.size()), end);
}

// The two loop conditions stop before a tail shorter than the word and still let an empty word
// match at `from` when `from` equals the size; a `from` past the end returns npos.
std::size_t findNoCase(std::string_view text, std::string_view word, std::size_t from) {
  for (std::size_t at = from; at <= text.size() && text.size() - at >= word.size(); ++at)
    if (startsWithNoCase(text.substr(at), word)) return at;
  return std::string_view::npos;
}

std::optional<std::int32_t> hhmmssSeconds(std::string_view text) {
  const auto field = [&](std::size_t at) {
    // Each field is two characters, or fewer at the end: "01:02:3" reads its seconds from "3" and
    // gives 3723.
    return at < text.size() ? textToInt16(text.substr(at, 2)) : std::nullopt;
  };
  const auto hours = field(0);
  const auto minutes = field(3);
  const auto seconds = field(6);
  if (!hours || !minutes || !seconds) return std::nullopt;
  // 32 bits: ten hours and more must not overflow.
  return 3600 * std::int32_t{*hours} + 60 * std::int32_t{*minutes} + std::int32_t{*seconds};
}

// A write that returns 0 counts as a failure so the loop cannot spin without progress; after EINTR
// the same bytes are written again.
bool writeAll(int fd, std::string_view data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace kx
