// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/command_line.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "hostile_names.h"

namespace {

using Args = std::vector<std::string>;

// One row of the split table. The name becomes the test's suffix through the lambda at the end of
// the instantiation, so it must be a valid identifier and unique among rows.
struct SplitCase {
  const char* name;
  const char* commandLine;
  // The exact list splitCommandLine must return. An empty list means the line yields no arguments
  // at all, which is not the same as one empty argument.
  Args expected;
};

class SplitCommandLine : public ::testing::TestWithParam<SplitCase> {};

// Comparing whole vectors checks both the number of arguments and each argument's content. The
// command line goes into the failure message because the row name alone does not show which
// blanks, quotes or backslashes were involved.
TEST_P(SplitCommandLine, FollowsTheCRuntimeRules) {
  const auto& c = GetParam();
  EXPECT_EQ(kx::splitCommandLine(c.commandLine), c.expected) << "command line: " << c.commandLine;
}

// Rows marked "doc" are the examples of Microsoft's "Parsing C++ command-line
// arguments" page; "kx" rows are the command lines Kestrelix itself builds, with
// Linux paths: Select Video's probe, the time bar's frame grab, Resize's
// conversion and the job object's converter call.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitCommandLine,
    ::testing::Values(
        SplitCase{"emptyLineHasNoArguments", "", {}},
        SplitCase{"blanksOnlyHaveNoArguments", " \t  ", {}},
        SplitCase{"blankSeparates", "a b", {"a", "b"}},
        SplitCase{"runsOfBlanksAndTabsSeparateOnce", "  a \t\t b  ", {"a", "b"}},
        SplitCase{"newlineDoesNotSeparate", "a\nb c", {"a\nb", "c"}},
        SplitCase{"docQuotesGroupBlanks", "\"a b c\" d e", {"a b c", "d", "e"}},
        SplitCase{"docEscapedQuoteAndDoubledBackslash", R"("ab\"c" "\\" d)", {"ab\"c", "\\", "d"}},
        SplitCase{"docBackslashesLiteralWithoutQuote", R"(a\\\b d"e f"g h)", {R"(a\\\b)", "de fg", "h"}},
        SplitCase{"docOddBackslashesEscapeQuote", R"(a\\\"b c d)", {R"(a\"b)", "c", "d"}},
        SplitCase{"docEvenBackslashesThenQuoteGroups", R"(a\\\\"b c" d e)", {R"(a\\b c)", "d", "e"}},
        SplitCase{"docDoubledQuoteInsideQuotesIsLiteral", R"(a"b"" c d)", {"ab\" c d"}},
        SplitCase{"doubledQuoteStaysQuoted", R"("a""b c" d)", {"a\"b c", "d"}},
        SplitCase{"doubledQuoteOutsideQuotesIsEmptyGroup", R"(a""b c)", {"ab", "c"}},
        SplitCase{"emptyQuotesAreAnEmptyArgument", R"(a "" b)", {"a", "", "b"}},
        SplitCase{"trailingEmptyQuotes", R"(-i "")", {"-i", ""}},
        SplitCase{"unterminatedQuoteRunsToTheEnd", R"(a "b c)", {"a", "b c"}},
        SplitCase{"quoteInsideWordJoins", R"(pre"mid dle"post)", {"premid dlepost"}},
        SplitCase{"trailingBackslashesLiteral", R"(a\\ b\)", {R"(a\\)", R"(b\)"}},
        SplitCase{"singleBackslashBeforeQuoteIsLiteralQuote", R"("C:\dir\" x)", {R"(C:\dir" x)"}},
        SplitCase{"singleQuotesMeanNothing", "'a b'", {"'a", "b'"}},
        SplitCase{"shellCharactersAreText", "$HOME `x` ; | && * > <",
                  {"$HOME", "`x`", ";", "|", "&&", "*", ">", "<"}},
        SplitCase{"kxProbeCommand",
                  R"("/opt/kx/tools/toolsin/v-ffmpeg.exe" -i "/run/user/1000/kestrelix/short/5f0c9a1e7b2d4c81.mp4")",
                  {"/opt/kx/tools/toolsin/v-ffmpeg.exe", "-i",
                   "/run/user/1000/kestrelix/short/5f0c9a1e7b2d4c81.mp4"}},
        SplitCase{"kxProbeOfMissingVideo", R"("/opt/kx/tools/toolsin/v-ffmpeg.exe" -i "")",
                  {"/opt/kx/tools/toolsin/v-ffmpeg.exe", "-i", ""}},
        SplitCase{"kxFrameGrab",
                  R"("/opt/kx/tools/toolsout/vv-ffmpeg.exe" -ss 75 -i "/home/ann/v.mp4" -y -an -vframes 1 -f mjpeg "/opt/kx/tempf/tempfr.jpg")",
                  {"/opt/kx/tools/toolsout/vv-ffmpeg.exe", "-ss", "75", "-i", "/home/ann/v.mp4", "-y", "-an",
                   "-vframes", "1", "-f", "mjpeg", "/opt/kx/tempf/tempfr.jpg"}},
        SplitCase{"kxConversionUnquotedPathsQuotedOutputWithBlanks",
                  R"(/opt/kx/tools/toolsout/vv-ffmpeg.exe -i /run/user/1000/kestrelix/short/5f0c9a1e7b2d4c81.mp4 -sameq -s 638x480 -vcodec wmv2 -deinterlace -sameq -ar 44100 -ac 2 -y "/opt/kx/converted_files/resized-Holiday Trip.MP4.avi")",
                  {"/opt/kx/tools/toolsout/vv-ffmpeg.exe", "-i",
                   "/run/user/1000/kestrelix/short/5f0c9a1e7b2d4c81.mp4", "-sameq", "-s", "638x480", "-vcodec",
                   "wmv2", "-deinterlace", "-sameq", "-ar", "44100", "-ac", "2", "-y",
                   "/opt/kx/converted_files/resized-Holiday Trip.MP4.avi"}},
        SplitCase{"kxConversionOfMissingVideoLeavesNoInputArgument",
                  R"(/opt/kx/tools/toolsout/vv-ffmpeg.exe -i  -sameq -y "/o/resized-a.mp4")",
                  {"/opt/kx/tools/toolsout/vv-ffmpeg.exe", "-i", "-sameq", "-y", "/o/resized-a.mp4"}},
        SplitCase{"kxJobObjectThreeBlanks", R"(/opt/kx/avf.dll -i "/in/a b.mp4"   "/out/c d.avi")",
                  {"/opt/kx/avf.dll", "-i", "/in/a b.mp4", "/out/c d.avi"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Pairs a raw argument with the exact text quotedArgument must produce for it.
struct QuotedCase {
  const char* name;
  const char* argument;
  const char* quoted;
};

class QuotedArgument : public ::testing::TestWithParam<QuotedCase> {};

// Each row is checked twice: once against the literal quoted text, and once to confirm that
// splitting that text gives back exactly the input as a single argument. Together these test
// quoting and splitting as inverses.
TEST_P(QuotedArgument, AlwaysQuotesAndEscapesOnlyWhatMust) {
  const auto& c = GetParam();
  EXPECT_EQ(kx::quotedArgument(c.argument), c.quoted);
  // Args{c.argument} builds a one-element vector even for the empty argument. So the "" row checks
  // that two quotes split into one empty argument, not into none.
  EXPECT_EQ(kx::splitCommandLine(kx::quotedArgument(c.argument)), Args{c.argument});
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuotedArgument,
    ::testing::Values(QuotedCase{"plainIsQuotedToo", "abc", R"("abc")"},
                      QuotedCase{"emptyIsTwoQuotes", "", R"("")"},
                      QuotedCase{"innerBackslashesStayAsTheyAre", R"(/a\b\\c d)", R"("/a\b\\c d")"},
                      QuotedCase{"quoteIsEscaped", R"(Talk "Live" 2010.mp4)", R"("Talk \"Live\" 2010.mp4")"},
                      QuotedCase{"backslashBeforeQuoteDoubled", R"(a\"b)", R"("a\\\"b")"},
                      QuotedCase{"trailingBackslashDoubled", R"(clip\)", R"("clip\\")"},
                      QuotedCase{"breakoutStaysInside", R"(a" -f avi "b.mp4)", R"("a\" -f avi \"b.mp4")"}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs once for each entry of kxtest::hostileNames(). The entry's name becomes the test suffix and
// its text is used as the argument.
class QuotedHostileName : public ::testing::TestWithParam<kxtest::HostileName> {};

// Whatever the name, it comes back as one argument among its neighbours, and a
// name with no double quote and no trailing backslash is written as it always
// was: between two plain quotes.
TEST_P(QuotedHostileName, SplitsBackAsOneArgument) {
  const std::string& name = GetParam().text;
  // The name is quoted twice, with option words around it. An escape that leaked past a closing
  // quote would then merge or shift the neighbouring arguments and show up as a wrong list.
  const std::string line = "tool -i " + kx::quotedArgument(name) + " -y " + kx::quotedArgument(name);
  EXPECT_EQ(kx::splitCommandLine(line), (Args{"tool", "-i", name, "-y", name})) << line;
  // The plain form is checked only for names with no double quote and no trailing backslash. Those
  // two cases need escaping, as the backslashBeforeQuoteDoubled and trailingBackslashDoubled rows
  // show.
  if (name.find('"') == std::string::npos && !name.ends_with('\\')) {
    EXPECT_EQ(kx::quotedArgument(name), "\"" + name + "\"");
  }
}

INSTANTIATE_TEST_SUITE_P(Names, QuotedHostileName, ::testing::ValuesIn(kxtest::hostileNames()),
                         [](const auto& info) { return std::string(info.param.name); });

// A rule that must hold for every list of arguments: quoting each and joining
// with blanks splits back into the same list.
TEST(QuotedArgument, RoundTripsRandomArgumentLists) {
  // A fixed seed makes every round produce the same arguments on each run, so a failing line can
  // be reproduced.
  std::mt19937 random(20240611);
  // Holds the characters the splitter treats specially (blank, tab, backslash and double quote)
  // plus single quote, newline and shell characters that it must keep as text.
  const std::string alphabet = "ab \t\\\"$;|&*`'\n";
  for (int round = 0; round < 2000; ++round) {
    // Each list has zero to four arguments. Zero covers the empty line, which must split into no
    // arguments.
    Args args(random() % 5);
    for (auto& a : args) {
      // Lengths run from 0 to 7. The empty arguments among them only survive the round trip
      // because quotedArgument always writes the quotes.
      const std::size_t length = random() % 8;
      for (std::size_t i = 0; i < length; ++i) a.push_back(alphabet[random() % alphabet.size()]);
    }
    std::string line;
    // Arguments are joined by one blank with none before the first, the same shape as the "kx"
    // rows above.
    for (const auto& a : args) line += (line.empty() ? "" : " ") + kx::quotedArgument(a);
    // ASSERT stops at the first failing round, so the log shows one bad line rather than up to
    // 2000.
    ASSERT_EQ(kx::splitCommandLine(line), args) << "line: " << line;
  }
}

}  // namespace
