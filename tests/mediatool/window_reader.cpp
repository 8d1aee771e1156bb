#include "legacy_reader.h"

#include <cctype>

#include "common/number_text.h"

namespace kxtest {
namespace {

std::size_t findNoCase(std::string_view text, std::string_view word) {
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    bool same = true;
    for (std::size_t j = 0; j < word.size() && same; ++j)
      same = std::tolower(static_cast<unsigned char>(text[i + j])) == std::tolower(static_cast<unsigned char>(word[j]));
    if (same) return i;
  }
  return std::string_view::npos;
}

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::string> readDurationText(std::string_view chunk) {
  const std::size_t p = findNoCase(chunk, "Duration");
  if (p == std::string_view::npos || p + 10 > chunk.size()) return std::nullopt;
  return std::string(chunk.substr(p + 10, 11));
}

std::optional<ReadSize> readFrameSize(std::string_view chunk) {
  const std::size_t p = findNoCase(chunk, "Duration");
  if (p == std::string_view::npos || chunk.empty()) return std::nullopt;
  const std::string_view tail = chunk.substr(p, chunk.size() - 1 - p);
  const std::size_t v = findNoCase(tail, "video");
  if (v == std::string_view::npos) return std::nullopt;
  const std::string_view piece = tail.substr(v, 40);
  const std::size_t x = findNoCase(piece, "x");
  if (x == std::string_view::npos) return std::nullopt;
  const std::size_t from = x >= 4 ? x - 4 : 0;
  const std::string_view window = trimBlanks(piece.substr(from, x + 5 - from));
  const std::size_t x2 = findNoCase(window, "x");
  std::string_view heightText = window.substr(x2 + 1);
  if (!heightText.empty() && heightText.back() == ',') heightText.remove_suffix(1);
  const auto height = kx::textToInt16(heightText);
  if (!height) return std::nullopt;
  ReadSize size;
  size.widthText = std::string(window.substr(0, x2));
  const auto width = kx::textToInt16(size.widthText);
  size.width = width ? *width : -1;
  size.height = *height;
  return size;
}

std::optional<std::string> readProgressValue(std::string_view chunk) {
  const std::size_t p = findNoCase(chunk, "time");
  if (p == std::string_view::npos) return std::nullopt;
  const std::size_t q = chunk.find(' ', p + 5);
  if (q == std::string_view::npos || q <= p + 5) return std::nullopt;
  return std::string(chunk.substr(p + 5, q - p - 5));
}

}  // namespace kxtest
