#include "preview/frame_grab_command.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameGrabCommand, SeeksBeforeTheInputAndWritesOneJpegFrame) {
  EXPECT_EQ(kx::frameGrabCommand("/opt/kx", 75, "/tmp/kestrelix-0/short/ab12.mp4"),
            "\"/opt/kx/tools/toolsout/vv-ffmpeg.exe\" -ss 75 -i \"/tmp/kestrelix-0/short/ab12.mp4\""
            " -y -an -vframes 1 -f mjpeg \"/opt/kx/tempf/tempfr.jpg\"");
}

TEST(FrameGrabCommand, SecondsArePlainDigitsAndAMissingPathStaysAnEmptyPair) {
  EXPECT_EQ(kx::frameGrabCommand("/a", 1, ""),
            "\"/a/tools/toolsout/vv-ffmpeg.exe\" -ss 1 -i \"\" -y -an -vframes 1 -f mjpeg"
            " \"/a/tempf/tempfr.jpg\"");
  EXPECT_NE(kx::frameGrabCommand("/a", 3725, "/v.mp4").find(" -ss 3725 -i "), std::string::npos);
}

TEST(FrameGrabCommand, FrameFileSitsInTheScratchFolder) {
  EXPECT_EQ(kx::frameFilePath("/opt/kx"), "/opt/kx/tempf/tempfr.jpg");
  EXPECT_EQ(kx::frameFilePath(""), "/tempf/tempfr.jpg");
}

}  // namespace
