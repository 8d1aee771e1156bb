// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/avc_command.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "hostile_names.h"
#include "process/command_line.h"

namespace {

using kx::AvcProperties;

// Sets only the two file names; the defaults give the plain pair most rows start from.
AvcProperties files(const std::string& src = "/v/in.mp4", const std::string& dst = "/v/out.avi") {
  AvcProperties p;
  p.SourceFile = src;
  p.DestFile = dst;
  return p;
}

// Takes the properties by value, so `set` changes a copy and the caller's object stays as it was;
// this lets a table row build its variant inline.
AvcProperties with(AvcProperties p, const std::function<void(AvcProperties&)>& set) {
  set(p);
  return p;
}

// Sets every string option and both flags, so a single row checks the whole fixed order of the
// options.
AvcProperties everyOption() {
  return with(files(), [](AvcProperties& p) {
    p.VideoBitrate = "500k";
    p.VideoFrameRate = "25";
    p.VideoSize = "320x240";
    p.VideoCodec = "mpeg4";
    p.VideoFourCCTag = "XVID";
    p.VideoAspectRatio = "4:3";
    p.VideoBitrateTolerance = "100k";
    p.ForceFormat = "avi";
    p.TargetFormat = "pal-vcd";
    p.RateControlBuffer = "224k";
    p.GroupOfPictureSize = "12";
    p.VideoQuantiserScale = "3";
    p.MaxVideoBitrate = "1M";
    p.DeInterlace = true;
    p.SameQuality = true;
    p.AudioCodec = "mp2";
    p.AudioFourCCTag = "0x0050";
    p.AudioBitrate = "128k";
    p.AudioSamples = "44100";
    p.AudioChannels = "2";
  });
}

// `name` becomes the generated test's name, so each row needs a distinct one made of name
// characters.
struct LineCase {
  const char* name;
  std::string toolPath;
  AvcProperties props;
  bool overWrite;
  std::string expected;
};

class AvcCommandLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(AvcCommandLine, IsBuiltPieceByPiece) {
  const auto& c = GetParam();
  EXPECT_EQ(kx::avcCommandLine(c.toolPath, c.props, c.overWrite), c.expected);
}

// Each row's expected line shows the fixed layout: the tool path, then -i with the quoted source,
// then -y when overwriting, then each set option, then three blanks and the quoted destination;
// with only the files and overwrite false, that is "/app/avf.dll -i "/v/in.mp4"   "/v/out.avi"".
// Only the two file names are quoted: a value such as "320x240 -an" goes in as it stands, and an
// empty tool path leaves the line starting with a blank.
INSTANTIATE_TEST_SUITE_P(
    Table, AvcCommandLine,
    ::testing::Values(
        LineCase{"filesOnly_threeBlanksBeforeDestination", "/app/avf.dll", files(), false,
                 "/app/avf.dll -i \"/v/in.mp4\"   \"/v/out.avi\""},
        LineCase{"overwriteOnly_yThenThreeBlanks", "/app/avf.dll", files(), true,
                 "/app/avf.dll -i \"/v/in.mp4\" -y   \"/v/out.avi\""},
        LineCase{"bitrateAndChannels",
                 "/app/avf.dll",
                 with(files(), [](AvcProperties& p) { p.VideoBitrate = "500k"; p.AudioChannels = "2"; }),
                 true, "/app/avf.dll -i \"/v/in.mp4\" -y -b 500k -ac 2   \"/v/out.avi\""},
        LineCase{"everyOptionInItsFixedOrder", "/app/avf.dll", everyOption(), true,
                 "/app/avf.dll -i \"/v/in.mp4\" -y -b 500k -r 25 -s 320x240 -vcodec mpeg4 -vtag XVID"
                 " -aspect 4:3 -bt 100k -f avi -target pal-vcd -bufsize 224k -g 12 -qscale 3"
                 " -maxrate 1M -deinterlace -sameq -acodec mp2 -atag 0x0050 -ab 128k -ar 44100"
                 " -ac 2   \"/v/out.avi\""},
        LineCase{"booleansAloneKeepTheirTrailingBlank",
                 "/app/avf.dll",
                 with(files(), [](AvcProperties& p) { p.DeInterlace = true; p.SameQuality = true; }),
                 false, "/app/avf.dll -i \"/v/in.mp4\" -deinterlace -sameq   \"/v/out.avi\""},
        LineCase{"namesWithBlanksQuotedValuesNot",
                 "/app/avf.dll",
                 with(files("/v/My Trip.mp4", "/v/My Out.avi"),
                      [](AvcProperties& p) { p.VideoSize = "320x240 -an"; }),
                 false, "/app/avf.dll -i \"/v/My Trip.mp4\" -s 320x240 -an   \"/v/My Out.avi\""},
        LineCase{"missingConverterLeavesToolPathEmpty", "", files(), false,
                 " -i \"/v/in.mp4\"   \"/v/out.avi\""}),
    [](const auto& info) { return std::string(info.param.name); });


// Runs once for each name from the shared list of hostile names.
class AvcHostileNames : public ::testing::TestWithParam<kxtest::HostileName> {};

// Source and destination are the caller's names: each reaches the tool as one
// argument, exactly, however it is spelt.
TEST_P(AvcHostileNames, SourceAndDestinationAreOneArgumentEach) {
  const std::string& name = GetParam().text;
  // The destination gets a "resized-" prefix, so the source and destination differ even when the
  // name is the same.
  const AvcProperties props =
      with(files("/in/" + name, "/out/resized-" + name), [](AvcProperties& p) { p.VideoBitrate = "500k"; });
  const std::string line = kx::avcCommandLine("/app/avf.dll", props, true);
  // Splitting the line back must yield exactly seven arguments; a name that broke its quoting
  // would add, lose or merge arguments here.
  EXPECT_EQ(kx::splitCommandLine(line), (std::vector<std::string>{"/app/avf.dll", "-i", "/in/" + name, "-y", "-b",
                                                                  "500k", "/out/resized-" + name}))
      << line;
}

// Test names come from each entry's `name` field, not its text.
INSTANTIATE_TEST_SUITE_P(Names, AvcHostileNames, ::testing::ValuesIn(kxtest::hostileNames()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
