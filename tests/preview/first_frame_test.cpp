// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview/first_frame.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using kx::FirstFrame;

// What one grab leaves in the frame file.
enum class Leaves { Frame, EmptyFile, Nothing };

// Nothing leaves the file as it was, EmptyFile truncates it to zero bytes, and Frame writes a
// non-empty body.
void leave(const fs::path& file, Leaves what) {
  if (what == Leaves::Nothing) return;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (what == Leaves::Frame) out << "\xFF\xD8\xFF\xE0 a frame";
}

struct Row {
  const char* name;
  Leaves atOne;
  Leaves atZero;
  // When true, the grab callback returns false on its first call.
  bool abandonAfterFirst;
  FirstFrame result;
  // The seconds the callback is asked for, in order.
  std::vector<int> seconds;
};

TEST(GrabFirstFrame, TriesSecondOneThenTheStartAndNeverKeepsAnOldFrame) {
  const Row rows[] = {
      {"second 1 gives a frame: the start is not grabbed", Leaves::Frame, Leaves::Frame, false,
       FirstFrame::AtSecondOne, {1}},
      {"clip shorter than a second: the start gives it", Leaves::Nothing, Leaves::Frame, false,
       FirstFrame::AtStart, {1, 0}},
      {"an empty file from second 1 is no frame", Leaves::EmptyFile, Leaves::Frame, false,
       FirstFrame::AtStart, {1, 0}},
      {"neither grab gives a frame", Leaves::Nothing, Leaves::Nothing, false, FirstFrame::None, {1, 0}},
      {"empty files both times", Leaves::EmptyFile, Leaves::EmptyFile, false, FirstFrame::None, {1, 0}},
      {"abandoned during the first grab", Leaves::Nothing, Leaves::Frame, true, FirstFrame::Abandoned, {1}},
      {"abandoned although a frame came", Leaves::Frame, Leaves::Frame, true, FirstFrame::Abandoned, {1}},
  };
  for (const Row& row : rows) {
    const fs::path dir = kxtest::freshDir("first_frame");
    const fs::path file = dir / "tempfr.jpg";
    // An old frame is planted so the test can tell whether it was removed before the first grab
    // ran.
    leave(file, Leaves::Frame);  // the previous video's frame
    std::vector<int> seconds;
    bool oldFrameSeen = false;
    // The callback receives the second to grab and returns whether to go on. Abandoned rows return
    // false from the first call, so only second 1 is tried, and the result is Abandoned even when
    // a frame was left.
    const FirstFrame got = kx::grabFirstFrame(file.string(), [&](std::int32_t second) {
      // The old frame's presence is checked only on the first call, before that grab writes
      // anything.
      if (seconds.empty()) oldFrameSeen = fs::exists(file);
      seconds.push_back(second);
      leave(file, second == 1 ? row.atOne : row.atZero);
      return !row.abandonAfterFirst;
    });
    EXPECT_EQ(got, row.result) << row.name;
    EXPECT_EQ(seconds, row.seconds) << row.name;
    EXPECT_FALSE(oldFrameSeen) << row.name << ": the old frame must be gone before the first grab";
    // When no frame is found, none may be left showing either.
    if (got == FirstFrame::None) {
      EXPECT_FALSE(kx::holdsFrame(file.string())) << row.name;
    }
  }
}

TEST(GrabFirstFrame, AFrameFileThatCannotBeRemovedIsNeverTrusted) {
  // A folder where the frame file should be: nothing can replace it, so what
  // the path holds afterwards says nothing about this video.
  const fs::path dir = kxtest::freshDir("first_frame_folder");
  const fs::path file = dir / "tempfr.jpg";
  fs::create_directory(file);
  std::vector<int> seconds;
  // The folder cannot be removed, so both seconds are still tried, the result is None, and the
  // folder stays in place.
  const FirstFrame got = kx::grabFirstFrame(file.string(), [&](std::int32_t second) {
    seconds.push_back(second);
    return true;
  });
  EXPECT_EQ(got, FirstFrame::None);
  EXPECT_EQ(seconds, (std::vector<int>{1, 0}));
  EXPECT_TRUE(fs::is_directory(file)) << "a folder is not removed";
}

TEST(GrabFirstFrame, WithoutAFrameFileBothGrabsRunAndNothingIsShown) {
  std::vector<int> seconds;
  // With an empty path, both grabs still run, and nothing is shown.
  const FirstFrame got = kx::grabFirstFrame("", [&](std::int32_t second) {
    seconds.push_back(second);
    return true;
  });
  EXPECT_EQ(got, FirstFrame::None);
  EXPECT_EQ(seconds, (std::vector<int>{1, 0}));
}

TEST(FrameFile, HoldsAFrameOnlyAsARegularFileWithContent) {
  const fs::path dir = kxtest::freshDir("frame_file");
  const fs::path file = dir / "tempfr.jpg";
  EXPECT_FALSE(kx::holdsFrame(file.string())) << "missing";
  leave(file, Leaves::EmptyFile);
  EXPECT_FALSE(kx::holdsFrame(file.string())) << "empty";
  leave(file, Leaves::Frame);
  EXPECT_TRUE(kx::holdsFrame(file.string()));
  // Removing the file, or finding it already absent, both return true. A folder in its place
  // returns false, and holdsFrame accepts only a non-empty regular file.
  EXPECT_TRUE(kx::removeFrameFile(file.string()));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(kx::removeFrameFile(file.string())) << "nothing to remove is no failure";
  fs::create_directory(file);
  EXPECT_FALSE(kx::holdsFrame(file.string())) << "a folder";
  EXPECT_FALSE(kx::removeFrameFile(file.string()));
}

}  // namespace
