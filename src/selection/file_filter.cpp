// SPDX-License-Identifier: GPL-3.0-or-later
#include "selection/file_filter.h"

namespace kx {
namespace {

std::vector<std::string> splitAt(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (;;) {
    const auto end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// "*.jpg;*.png" -> "*.jpg *.png"; "*.*" (every file on the system the filter
// text comes from) -> "*".
std::string dialogPatterns(const std::string& pattern) {
  std::string out;
  for (const auto& one : splitAt(pattern, ';')) {
    if (one.empty()) continue;
    if (!out.empty()) out += ' ';
    out += one == "*.*" ? "*" : one;
  }
  return out;
}

}  // namespace

std::string appendFilterEntry(const std::string& current, const std::string& description,
                              const std::string& pattern) {
  std::string text = current;
  if (!text.empty()) text += "|";
  return text + description + " (" + pattern + ")|" + pattern;
}

std::vector<std::string> nameFiltersOf(const std::string& filterText) {
  std::vector<std::string> filters;
  if (filterText.empty()) return filters;
  const auto parts = splitAt(filterText, '|');
  for (std::size_t i = 0; i < parts.size(); i += 2) {
    const std::string& shown = parts[i];
    const std::string pattern = i + 1 < parts.size() ? parts[i + 1] : std::string();
    const std::string patterns = dialogPatterns(pattern);
    if (patterns.empty()) {
      filters.push_back(shown);  // "Video Files ()": no pattern, every file
      continue;
    }
    // The shown description without its own "(pattern)", then the patterns
    // the dialog applies.
    std::string description = shown;
    const auto open = description.rfind(" (");
    if (open != std::string::npos && description.back() == ')') description.erase(open);
    filters.push_back(description + " (" + patterns + ")");
  }
  return filters;
}

}  // namespace kx
