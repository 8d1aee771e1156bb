// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File names a user can give a video on Linux that a command line must carry
// as one argument, exactly: every character class that means something to the
// command-line splitter, to the media tool's option reader or to FFmpeg, alone
// and combined. Shared by the tests of every command that carries a name.

#include <string>
#include <vector>

namespace kxtest {

struct HostileName {
  const char* name;  // what the row proves, usable as a test name
  std::string text;  // the file name
};

inline const std::vector<HostileName>& hostileNames() {
  static const std::vector<HostileName> names = {
      {"ordinary", "Holiday Trip.MP4"},
      {"doubleQuotes", "Talk \"Live\" 2010.mp4"},
      {"loneDoubleQuote", "a\"b.mp4"},
      {"quoteAtTheStart", "\"quoted\".mp4"},
      {"backslash", "a\\b.mp4"},
      {"backslashBeforeQuote", "a\\\"b.mp4"},
      {"trailingBackslash", "clip.mp4\\"},
      {"trailingBackslashes", "clip.mp4\\\\"},
      {"leadingDash", "-y.mp4"},
      {"leadingDoubleDash", "--help.mp4"},
      {"blanksAndTab", "  two  blanks\there .mp4"},
      {"percentPatterns", "100% %d %03d %s.mp4"},
      {"nonAscii", "\xc3\x89t\xc3\xa9 \xc3\xa0 Z\xc3\xbcrich \xe6\x97\xa5\xe6\x9c\xac.mp4"},
      {"newline", "line\nbreak.mp4"},
      {"protocolLike", "file:pipe:1.mp4"},
      {"optionBreakout", "a\" -f avi \"b.mp4"},
      {"optionBreakoutWithBackslash", "a\\\" -f avi \\\"b.mp4"},
      {"combined", "-x \"q\\\" 50% %d\\ \xc3\xa9\nz.mp4\\"},
  };
  return names;
}

}  // namespace kxtest
