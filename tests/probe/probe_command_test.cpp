// SPDX-License-Identifier: GPL-3.0-or-later
#include "probe/probe_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostile_names.h"
#include "process/command_line.h"

namespace {

// The probe line is only the quoted tool from tools/toolsin, -i and the quoted video, with no
// other options.
TEST(ProbeCommand, QuotesTheToolAndTheVideoWithOnlyAnInput) {
  EXPECT_EQ(kx::probeCommand("/opt/kx", "/tmp/kestrelix-0/short/ab12.mkv"),
            "\"/opt/kx/tools/toolsin/v-ffmpeg.exe\" -i \"/tmp/kestrelix-0/short/ab12.mkv\"");
  // A path with no short form is still run, as an empty pair of quotes.
  EXPECT_EQ(kx::probeCommand("/opt/kx", ""), "\"/opt/kx/tools/toolsin/v-ffmpeg.exe\" -i \"\"");
}

// Each hostile name goes into both the app folder and the video path, and the line must split back
// into exactly three arguments.
class ProbeHostileNames : public ::testing::TestWithParam<kxtest::HostileName> {};

TEST_P(ProbeHostileNames, FolderAndVideoStayOneArgumentEach) {
  const std::string& name = GetParam().text;
  const std::string line = kx::probeCommand("/home/ann/" + name, "/v/" + name);
  EXPECT_EQ(kx::splitCommandLine(line),
            (std::vector<std::string>{"/home/ann/" + name + "/tools/toolsin/v-ffmpeg.exe", "-i", "/v/" + name}))
      << line;
}

INSTANTIATE_TEST_SUITE_P(Names, ProbeHostileNames, ::testing::ValuesIn(kxtest::hostileNames()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
