// SPDX-License-Identifier: GPL-3.0-or-later
// The rules by which a stopped conversion ends: FFmpeg is let finish its file
// while it moves, and killed only once it stalls or takes too long.

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "mediatool/ffmpeg_child.h"

namespace {

using kx::media::StallJudge;
using std::chrono::milliseconds;

TEST(StallJudge, KillsOnlyAFfmpegThatStallsOrOutrunsTheLimit) {
  struct Step {
    int atMs;
    std::uint64_t activity;
    bool overdue;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // A stall limit of 10 s and a stop limit of 60 s.
  const std::vector<Case> rows = {
      {"moving all along: waits up to the stop limit",
       {{0, 0, false}, {9000, 1, false}, {18000, 2, false}, {27000, 3, false}, {59000, 9, false}, {60000, 10, true}}},
      {"never moves after the stop", {{0, 5, false}, {9999, 5, false}, {10000, 5, true}}},
      {"moves, then stalls", {{0, 5, false}, {8000, 6, false}, {17999, 6, false}, {18000, 6, true}}},
      {"a count that drops (a file cut by FFmpeg) is a move too", {{0, 5, false}, {8000, 2, false}, {17000, 2, false}}},
  };
  for (const Case& row : rows) {
    StallJudge judge(milliseconds(10000), milliseconds(60000));
    const auto start = StallJudge::Clock::now();
    for (const Step& step : row.steps)
      EXPECT_EQ(judge.overdue(start + milliseconds(step.atMs), step.activity), step.overdue)
          << row.name << " at " << step.atMs << " ms";
  }
}

}  // namespace
