// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/conversion_command.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "hostile_names.h"
#include "process/command_line.h"

namespace {

using kx::ConversionCommandInputs;

// Paths as this platform gives them: the application folder is short-safe, the
// video's own path has blanks and capitals, so ShortPath hands back an alias.
const std::string kApp = "/opt/kestrelix";
// conversionToolPath gives this for kApp, and the expected commands spell it out in full.
const std::string kTool = "/opt/kestrelix/tools/toolsout/vv-ffmpeg.exe";
// The short path of the video as the command receives it. It has no blanks, so it appears unquoted
// after -i.
const std::string kAlias = "/run/user/1000/kestrelix/short/5f0c9a1e7b2d4c81.mp4";

// Sets the tool path from kApp, the input name from kAlias and the output file in converted_files,
// named after `title`. c1 and c2 are cast straight to SwitchState, so the tables pick switch
// states with the numbers 0, 1 and 2.
ConversionCommandInputs inputs(const std::string& w, const std::string& h, bool flv, int c1, int c2,
                               const std::string& title = "Holiday Trip.MP4") {
  ConversionCommandInputs in;
  in.toolPath = kx::conversionToolPath(kApp);
  in.videoname = kx::conversionInputName(kAlias);
  in.outputfile = kx::conversionOutputFile(kApp + "/converted_files", title);
  in.settings.size.width = w;
  in.settings.size.height = h;
  in.settings.flvyes = flv;
  in.settings.check1 = static_cast<kx::SwitchState>(c1);
  in.settings.check2 = static_cast<kx::SwitchState>(c2);
  return in;
}

// evenSizeTexts takes 639x481 down to 638x480. Both switches at 1 then give set C, whose output
// name gets ".avi" added after the title's own extension.
TEST(ConversionCommand, WorkedExampleEvensTheSizeAndBuildsSetC) {
  const auto even = kx::evenSizeTexts({"639", "481"});
  ASSERT_TRUE(even.has_value());
  EXPECT_EQ(even->height, "480");
  EXPECT_EQ(even->width, "638");

  const auto cmd = kx::buildConversionCommand(inputs(even->width, even->height, false, 1, 1));
  EXPECT_EQ(cmd, kTool + " -i " + kAlias +
                     " -sameq -s 638x480 -vcodec wmv2 -deinterlace -sameq -ar 44100 -ac 2 -y"
                     " \"/opt/kestrelix/converted_files/resized-Holiday Trip.MP4.avi\"");
}

// Only the input is lowered. The output keeps the title's case, and the folder is joined as given,
// whichever folder it is.
TEST(ConversionCommand, InputIsLowerCasedOutputKeepsTheTitleAsGiven) {
  EXPECT_EQ(kx::conversionInputName("/TMP/Short/ABC~1.MP4"), "/tmp/short/abc~1.mp4");
  EXPECT_EQ(kx::conversionOutputFile("/a/b/converted_files", "My CLIP.Mov"),
            "/a/b/converted_files/resized-My CLIP.Mov");
  EXPECT_EQ(kx::conversionOutputFile("/run/user/0/kestrelix/short/9e1d", "My CLIP.Mov"),
            "/run/user/0/kestrelix/short/9e1d/resized-My CLIP.Mov");
}

// An empty expected value means the builder must give no command at all.
struct CommandCase {
  const char* name;
  ConversionCommandInputs in;
  std::optional<std::string> expected;
};

class BuildConversionCommand : public ::testing::TestWithParam<CommandCase> {};

// Comparing the optionals checks both whether a command came and its exact text.
TEST_P(BuildConversionCommand, BuildsTheExactText) {
  EXPECT_EQ(kx::buildConversionCommand(GetParam().in), GetParam().expected);
}

// kHead ends where the size goes. kOut and kOutAvi are the quoted output without and with the
// added ".avi". kSetBC is the option run that sets B and C share.
const std::string kHead = kTool + " -i " + kAlias + " -sameq -s ";
const std::string kOut = " \"/opt/kestrelix/converted_files/resized-Holiday Trip.MP4\"";
const std::string kOutAvi = " \"/opt/kestrelix/converted_files/resized-Holiday Trip.MP4.avi\"";
const std::string kSetBC = " -vcodec wmv2 -deinterlace -sameq -ar 44100 -ac 2";

// The inputs are taken by value, so each row gets its own changed copy.
ConversionCommandInputs withVideoname(ConversionCommandInputs in, const std::string& name) {
  in.videoname = name;
  return in;
}

// Setting fitBytes is what turns the size limit on. Left unset, no "-fit_bytes" option appears.
ConversionCommandInputs fittingIn(ConversionCommandInputs in, std::int64_t bytes) {
  in.settings.fitBytes = bytes;
  return in;
}

// The switch pair picks the set: 0,0 is A, 0,1 is B, 1,1 is C and 1,0 is D. flvyes forces set A's
// text even with a greyed switch; without it, a switch at 2 gives no command. Sizes are rounded
// half to even, so 641.5 becomes 642. The limit always lands just before the quoted output, so in
// set D it follows "-r 25".
INSTANTIATE_TEST_SUITE_P(
    Table, BuildConversionCommand,
    ::testing::Values(
        CommandCase{"setA_bothSwitchesOff", inputs("320", "240", false, 0, 0),
                    kHead + "320x240 -y" + kOut},
        CommandCase{"setB_onlyWindowsMedia", inputs("320", "240", false, 0, 1),
                    kHead + "320x240" + kSetBC + " -y" + kOut},
        CommandCase{"setC_bothOn_appendsAvi", inputs("320", "240", false, 1, 1),
                    kHead + "320x240" + kSetBC + " -y" + kOutAvi},
        CommandCase{"setD_onlyAudio_rateAfterY", inputs("320", "240", false, 1, 0),
                    kHead + "320x240 -vcodec wmv2 -ar 44100 -y -r 25" + kOut},
        CommandCase{"flvOverridesBothOn", inputs("320", "240", true, 1, 1), kHead + "320x240 -y" + kOut},
        CommandCase{"flvOverridesGreyedSwitch", inputs("320", "240", true, 2, 1),
                    kHead + "320x240 -y" + kOut},
        CommandCase{"greyedCheck1_noCommand", inputs("320", "240", false, 2, 1), std::nullopt},
        CommandCase{"greyedCheck2_noCommand", inputs("320", "240", false, 0, 2), std::nullopt},
        CommandCase{"halfWidthGoesDownToEven", inputs("640.5", "480", false, 0, 0),
                    kHead + "640x480 -y" + kOut},
        CommandCase{"halfWidthGoesUpToEven", inputs("641.5", "480", false, 0, 0),
                    kHead + "642x480 -y" + kOut},
        CommandCase{"aviNameGetsAviAgainInSetC", inputs("320", "240", false, 1, 1, "clip.avi"),
                    kHead + "320x240" + kSetBC + " -y \"/opt/kestrelix/converted_files/resized-clip.avi.avi\""},
        CommandCase{"aviNameUntouchedInSetB", inputs("320", "240", false, 0, 1, "clip.avi"),
                    kHead + "320x240" + kSetBC + " -y \"/opt/kestrelix/converted_files/resized-clip.avi\""},
        CommandCase{"missingShortFormLeavesInputEmpty",
                    withVideoname(inputs("320", "240", false, 0, 0), ""),
                    kTool + " -i  -sameq -s 320x240 -y" + kOut},
        CommandCase{"inputWithBlankStaysUnquoted",
                    withVideoname(inputs("320", "240", false, 0, 0), "/tmp/a b.mp4"),
                    kTool + " -i /tmp/a b.mp4 -sameq -s 320x240 -y" + kOut},
        CommandCase{"emptyWidth_noCommand", inputs("", "240", false, 1, 1), std::nullopt},
        CommandCase{"emptyHeight_noCommand", inputs("320", "", false, 1, 1), std::nullopt},
        CommandCase{"letters_noCommand", inputs("wide", "240", false, 1, 1), std::nullopt},
        CommandCase{"beyondSixteenBits_noCommand", inputs("320", "40000", false, 1, 1), std::nullopt},
        CommandCase{"setA_fitLimitJustBeforeTheOutput", fittingIn(inputs("320", "240", false, 0, 0), 25'000'000),
                    kHead + "320x240 -y -fit_bytes 25000000" + kOut},
        CommandCase{"setC_fitLimitBeforeTheAviOutput", fittingIn(inputs("320", "240", false, 1, 1), 8'000'000),
                    kHead + "320x240" + kSetBC + " -y -fit_bytes 8000000" + kOutAvi},
        CommandCase{"setD_fitLimitAfterTheRate", fittingIn(inputs("320", "240", false, 1, 0), 64'000'000),
                    kHead + "320x240 -vcodec wmv2 -ar 44100 -y -r 25 -fit_bytes 64000000" + kOut},
        CommandCase{"fitLimitWithGreyedSwitch_noCommand", fittingIn(inputs("320", "240", false, 2, 1), 8'000'000),
                    std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// With Fit in off the command is the one the window has always written: for
// every set, the command with a limit is exactly that text with the option put
// in front of the output, and nothing else differs.
TEST(ConversionCommand, FitInOffLeavesEveryCommandAsItWas) {
  // One pass for each of the four switch sets.
  for (const auto& [c1, c2] : {std::pair{0, 0}, std::pair{0, 1}, std::pair{1, 1}, std::pair{1, 0}}) {
    const ConversionCommandInputs off = inputs("638", "480", false, c1, c2);
    ASSERT_FALSE(off.settings.fitBytes.has_value());
    const auto plain = kx::buildConversionCommand(off);
    const auto fitted = kx::buildConversionCommand(fittingIn(off, 10'000'000));
    ASSERT_TRUE(plain && fitted);
    // In these commands only the output is quoted, so the first blank before a quote marks where
    // it starts. The fitted command must be the plain one with the option put in at exactly that
    // point.
    const std::size_t output = plain->find(" \"");
    ASSERT_NE(output, std::string::npos);
    EXPECT_EQ(*fitted, plain->substr(0, output) + " -fit_bytes 10000000" + plain->substr(output));
    // The plain command must not mention fit anywhere.
    EXPECT_EQ(plain->find("fit"), std::string::npos);
  }
}

// An empty expected pair means the typed size is refused as a whole.
struct EvenCase {
  const char* name;
  kx::SizeTexts typed;
  std::optional<kx::SizeTexts> expected;
};

class EvenSizeTexts : public ::testing::TestWithParam<EvenCase> {};

// Width and height are compared separately, so a failure names the one that differs.
TEST_P(EvenSizeTexts, MakesOddValuesEvenAndLeavesEvenTextAlone) {
  const auto& c = GetParam();
  const auto got = kx::evenSizeTexts(c.typed);
  ASSERT_EQ(got.has_value(), c.expected.has_value());
  if (got) {
    EXPECT_EQ(got->width, c.expected->width);
    EXPECT_EQ(got->height, c.expected->height);
  }
}

// Each text is rounded by the sixteen-bit half-even rule. An odd result is replaced by that number
// minus one, written plainly; otherwise the typed text stays as it is, with its blanks and
// fraction. 640.6 rounds to 641 and becomes "640", and -32767 becomes -32768, still in range. One
// bad text refuses both.
INSTANTIATE_TEST_SUITE_P(
    Table, EvenSizeTexts,
    ::testing::Values(
        EvenCase{"bothOdd", {"641", "481"}, kx::SizeTexts{"640", "480"}},
        EvenCase{"bothEvenUntouched", {"640", "480"}, kx::SizeTexts{"640", "480"}},
        EvenCase{"negativeOddMovesDown", {"-3", "-3"}, kx::SizeTexts{"-4", "-4"}},
        EvenCase{"smallestOddStaysInRange", {"-32767", "2"}, kx::SizeTexts{"-32768", "2"}},
        EvenCase{"roundsToEvenKeepsTypedText", {"640.5", "641.5"}, kx::SizeTexts{"640.5", "641.5"}},
        EvenCase{"roundsToOddRewritten", {"640.6", "478.6"}, kx::SizeTexts{"640", "478"}},
        EvenCase{"blanksAroundEvenKept", {" 640 ", "480"}, kx::SizeTexts{" 640 ", "480"}},
        EvenCase{"blanksAroundOddRewritten", {" 641 ", "480"}, kx::SizeTexts{"640", "480"}},
        EvenCase{"badWidthLeavesOddHeightToo", {"abc", "481"}, std::nullopt},
        EvenCase{"emptyHeightLeavesOddWidthToo", {"641", ""}, std::nullopt},
        EvenCase{"outOfRange", {"32768", "480"}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Each parameter is one of the names from hostileNames, used as the video's title.
class HostileTitle : public ::testing::TestWithParam<kxtest::HostileName> {};

// The title is the user's file name: split by the runner's own rules, the
// command must hand the tool exactly one output argument, the intended path.
TEST_P(HostileTitle, ReachesTheToolAsTheOneOutputArgument) {
  using Args = std::vector<std::string>;
  const std::string& title = GetParam().text;
  const std::string out = "/opt/kestrelix/converted_files/resized-" + title;
  // These are the arguments that must come before each set's own options once the command is
  // split.
  const Args head{kTool, "-i", kAlias, "-sameq", "-s", "320x240"};
  const Args setBC{"-vcodec", "wmv2", "-deinterlace", "-sameq", "-ar", "44100", "-ac", "2", "-y"};
  const struct {
    const char* set;
    int check1, check2;
    Args middle;
    std::string output;
  } sets[] = {
      {"A", 0, 0, {"-y"}, out},
      {"B", 0, 1, setBC, out},
      {"C", 1, 1, setBC, out + ".avi"},
      {"D", 1, 0, {"-vcodec", "wmv2", "-ar", "44100", "-y", "-r", "25"}, out},
  };
  // Each set must yield the head, then its own options, then exactly one output argument equal to
  // conversionOutputPath. In set C that argument gets ".avi" added.
  for (const auto& set : sets) {
    SCOPED_TRACE(set.set);
    const auto in = inputs("320", "240", false, set.check1, set.check2, title);
    const auto cmd = kx::buildConversionCommand(in);
    ASSERT_TRUE(cmd.has_value());
    Args expected = head;
    expected.insert(expected.end(), set.middle.begin(), set.middle.end());
    expected.push_back(set.output);
    // The command is split by the runner's rules and the whole list is compared, so blanks, quotes
    // or other characters in the title can neither split the output nor spill into other
    // arguments.
    EXPECT_EQ(kx::splitCommandLine(*cmd), expected) << *cmd;
    EXPECT_EQ(kx::conversionOutputPath(in), set.output);
  }
}

// Each test is named after the name field of its hostile name.
INSTANTIATE_TEST_SUITE_P(Names, HostileTitle, ::testing::ValuesIn(kxtest::hostileNames()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
