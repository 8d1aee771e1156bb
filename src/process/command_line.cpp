// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/command_line.h"

namespace kx {

// The rules of the Microsoft C runtime's argument parser (UCRT parse_cmdline),
// applied to every argument including the program name. The runtime scans the
// program name more simply (up to the next quote, no backslash rules); the two
// agree for every name Windows allows, and the general rules also let a Linux
// program path carry a double quote (\") when it has to.
std::vector<std::string> splitCommandLine(std::string_view commandLine) {
  std::vector<std::string> args;
  const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  std::size_t i = 0;
  const std::size_t n = commandLine.size();
  for (;;) {
    while (i < n && isBlank(commandLine[i])) ++i;
    if (i == n) break;

    std::string arg;
    bool inQuotes = false;
    for (;;) {
      bool copyCharacter = true;
      std::size_t slashes = 0;
      while (i < n && commandLine[i] == '\\') {
        ++i;
        ++slashes;
      }
      if (i < n && commandLine[i] == '"') {
        if (slashes % 2 == 0) {
          if (inQuotes && i + 1 < n && commandLine[i + 1] == '"') {
            ++i;  // "" inside a quoted part: one literal quote, still quoted
          } else {
            copyCharacter = false;  // the quote only toggles grouping
            inQuotes = !inQuotes;
          }
        }
        slashes /= 2;
      }
      arg.append(slashes, '\\');
      if (i == n || (!inQuotes && isBlank(commandLine[i]))) break;
      if (copyCharacter) arg.push_back(commandLine[i]);
      ++i;
    }
    args.push_back(std::move(arg));
  }
  return args;
}

std::string quotedArgument(std::string_view argument) {
  std::string out = "\"";
  std::size_t slashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    // Backslashes count only before a quote: there they are doubled, and one
    // more escapes the quote itself.
    if (c == '"') out.append(slashes + 1, '\\');
    out.append(slashes, '\\');
    out.push_back(c);
    slashes = 0;
  }
  out.append(slashes * 2, '\\');  // before the closing quote
  out.push_back('"');
  return out;
}

}  // namespace kx
