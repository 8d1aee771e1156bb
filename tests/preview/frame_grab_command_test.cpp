// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview/frame_grab_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostile_names.h"
#include "process/command_line.h"

namespace {

// Pins the whole line: the tool under tools/toolsout of the app folder, -ss placed before -i so
// the seek applies to the input, -an to drop audio, one frame written as mjpeg, and -y so an
// earlier tempfr.jpg is overwritten.
TEST(FrameGrabCommand, SeeksBeforeTheInputAndWritesOneJpegFrame) {
  EXPECT_EQ(kx::frameGrabCommand("/opt/kx", 75, "/tmp/kestrelix-0/short/ab12.mp4", "/opt/kx/tempf"),
            "\"/opt/kx/tools/toolsout/vv-ffmpeg.exe\" -ss 75 -i \"/tmp/kestrelix-0/short/ab12.mp4\""
            " -y -an -vframes 1 -f mjpeg \"/opt/kx/tempf/tempfr.jpg\"");
}

// An empty video path still gives a quoted empty operand after -i, so the argument count does not
// change.
TEST(FrameGrabCommand, SecondsArePlainDigitsAndAMissingPathStaysAnEmptyPair) {
  EXPECT_EQ(kx::frameGrabCommand("/a", 1, "", "/a/tempf"),
            "\"/a/tools/toolsout/vv-ffmpeg.exe\" -ss 1 -i \"\" -y -an -vframes 1 -f mjpeg"
            " \"/a/tempf/tempfr.jpg\"");
  // The seconds are written as plain decimal digits: 3725 appears as "3725", not as a clock time
  // such as 01:02:05.
  EXPECT_NE(kx::frameGrabCommand("/a", 3725, "/v.mp4", "/a/tempf").find(" -ss 3725 -i "), std::string::npos);
}

TEST(FrameGrabCommand, FrameFileSitsInTheFrameFolder) {
  EXPECT_EQ(kx::frameFilePath("/opt/kx/tempf"), "/opt/kx/tempf/tempfr.jpg");
  EXPECT_EQ(kx::frameFilePath("/root/.cache/kestrelix"), "/root/.cache/kestrelix/tempfr.jpg");
  // The file name is always joined with a slash, so an empty folder gives "/tempfr.jpg".
  EXPECT_EQ(kx::frameFilePath(""), "/tempfr.jpg");
}

// The frame folder is a parameter of its own, so the output follows it and not the install folder.
TEST(FrameGrabCommand, WritesIntoTheFrameFolderItIsGiven) {
  EXPECT_EQ(kx::frameGrabCommand("/usr/lib/kestrelix", 4, "/v.mp4", "/home/ann/.cache/kestrelix"),
            "\"/usr/lib/kestrelix/tools/toolsout/vv-ffmpeg.exe\" -ss 4 -i \"/v.mp4\" -y -an -vframes 1"
            " -f mjpeg \"/home/ann/.cache/kestrelix/tempfr.jpg\"");
}

// Runs once for each entry of kxtest::hostileNames(), and the generated test name is taken from
// the entry's name.
class FrameGrabHostileNames : public ::testing::TestWithParam<kxtest::HostileName> {};

// The folder and the video are paths of the user's: each stays one argument.
TEST_P(FrameGrabHostileNames, FolderAndVideoStayOneArgumentEach) {
  const std::string& name = GetParam().text;
  const std::string folder = "/home/ann/" + name;
  const std::string video = "/v/" + name;
  const std::string line = kx::frameGrabCommand(folder, 7, video, folder + "/tempf");
  // The split must give back exactly twelve arguments with the folder and the video whole, so the
  // quoting in frameGrabCommand has to survive whatever the name holds; the line is printed when
  // it fails.
  EXPECT_EQ(kx::splitCommandLine(line),
            (std::vector<std::string>{folder + "/tools/toolsout/vv-ffmpeg.exe", "-ss", "7", "-i", video, "-y", "-an",
                                      "-vframes", "1", "-f", "mjpeg", folder + "/tempf/tempfr.jpg"}))
      << line;
}

INSTANTIATE_TEST_SUITE_P(Names, FrameGrabHostileNames, ::testing::ValuesIn(kxtest::hostileNames()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
