// SPDX-License-Identifier: GPL-3.0-or-later
#include "selection/video_arguments.h"

#include <gtest/gtest.h>

namespace {

using kx::VideoArguments;
using Count = VideoArguments::Count;

// Each row's items are read with /home/ann as the working folder: a first lone -- is dropped and a
// later one is a path, empty items are skipped, a relative path is joined to the folder with its .
// and .. resolved from the names, and the title is the last name left once trailing separators go.
TEST(VideoArguments, DecidesWhatToOpenOfTheGivenPaths) {
  const struct {
    const char* name;
    std::vector<std::string> items;
    Count count;
    const char* path;
    const char* title;
    // given counts the items taken as paths, so the four items of the last row, one of them empty,
    // give 3.
    std::size_t given;
  } rows[] = {
      {"nothing_given_opens_nothing", {}, Count::None, "", "", 0},
      {"empty_items_count_as_nothing", {"", ""}, Count::None, "", "", 0},
      {"a_lone_end_of_options_is_nothing", {"--"}, Count::None, "", "", 0},
      {"absolute_path_is_kept", {"/v/Trip Video.MP4"}, Count::One, "/v/Trip Video.MP4",
       "Trip Video.MP4", 1},
      {"relative_path_joins_the_working_folder", {"clips/a.mp4"}, Count::One,
       "/home/ann/clips/a.mp4", "a.mp4", 1},
      {"dots_are_resolved_by_the_names_alone", {"./x/../b.mkv"}, Count::One, "/home/ann/b.mkv",
       "b.mkv", 1},
      {"trailing_separators_leave_the_folders_own_name", {"/v/holiday//"}, Count::One, "/v/holiday",
       "holiday", 1},
      {"end_of_options_before_a_dash_name", {"--", "-odd.mp4"}, Count::One, "/home/ann/-odd.mp4",
       "-odd.mp4", 1},
      {"a_second_end_of_options_is_a_path", {"--", "--"}, Count::One, "/home/ann/--", "--", 1},
      {"several_take_the_first", {"/v/one.mp4", "", "/v/two.mp4", "three.mp4"}, Count::Several,
       "/v/one.mp4", "one.mp4", 3},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The working folder is passed in, so the expected absolute paths hold whichever folder the
    // test runs from.
    const VideoArguments read = kx::readVideoArguments(row.items, "/home/ann");
    EXPECT_EQ(read.count, row.count);
    EXPECT_EQ(read.path, row.path);
    EXPECT_EQ(read.title, row.title);
    EXPECT_EQ(read.given, row.given);
  }
}

TEST(VideoArguments, SeveralFilesMessageNamesTheCountAndTheOpenedFile) {
  // With two paths given, the message names the count 2 and the title of the first file.
  const VideoArguments read = kx::readVideoArguments({"/v/one.mp4", "/v/two.mp4"}, "/");
  EXPECT_EQ(kx::severalVideosMessage(read),
            "Kestrelix opens one video at a time: of the 2 files given, the first one is opened "
            "(one.mp4).");
}

}  // namespace
