// SPDX-License-Identifier: GPL-3.0-or-later
// Any command text splits without crashing, and any list of arguments, each
// written with quotedArgument, splits back into the same list.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "process/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)kx::splitCommandLine(text);

  // NUL bytes cannot reach a program's argv; they separate the arguments here.
  std::vector<std::string> args;
  std::string current;
  for (char c : text) {
    if (c == '\0') {
      args.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  args.push_back(current);
  std::string line;
  for (const auto& a : args) line += (line.empty() ? "" : " ") + kx::quotedArgument(a);
  if (kx::splitCommandLine(line) != args) std::abort();
  return 0;
}
