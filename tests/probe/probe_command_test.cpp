// SPDX-License-Identifier: GPL-3.0-or-later
#include "probe/file_filter.h"
#include "probe/probe_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostile_names.h"
#include "process/command_line.h"

namespace {

TEST(ProbeCommand, QuotesTheToolAndTheVideoWithOnlyAnInput) {
  EXPECT_EQ(kx::probeCommand("/opt/kx", "/tmp/kestrelix-0/short/ab12.mkv"),
            "\"/opt/kx/tools/toolsin/v-ffmpeg.exe\" -i \"/tmp/kestrelix-0/short/ab12.mkv\"");
  // A path with no short form is still run, as an empty pair of quotes.
  EXPECT_EQ(kx::probeCommand("/opt/kx", ""), "\"/opt/kx/tools/toolsin/v-ffmpeg.exe\" -i \"\"");
}

TEST(FilterText, GrowsByOneEntryPerAddFilter) {
  std::string text;
  for (int i = 0; i < 3; ++i) text = kx::appendFilterEntry(text, "Video Files", "");
  EXPECT_EQ(text, "Video Files ()||Video Files ()||Video Files ()|");
  EXPECT_EQ(kx::appendFilterEntry("", "All Files", "*.*"), "All Files (*.*)|*.*");
}

TEST(FilterText, EveryEntryBecomesOneNameFilter) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> filters;
  } rows[] = {
      {"no filter text", "", {}},
      {"three empty patterns shown as written, each offering every file",
       "Video Files ()||Video Files ()||Video Files ()|",
       {"Video Files ()", "Video Files ()", "Video Files ()"}},
      {"star dot star offers names without a dot too", "All Files (*.*)|*.*", {"All Files (*)"}},
      {"several patterns", "Pictures (*.jpg;*.png)|*.jpg;*.png", {"Pictures (*.jpg *.png)"}},
      {"entries after an empty one", "Video Files ()||All Files (*.*)|*.*",
       {"Video Files ()", "All Files (*)"}},
  };
  for (const auto& row : rows) EXPECT_EQ(kx::nameFiltersOf(row.text), row.filters) << row.name;
}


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
