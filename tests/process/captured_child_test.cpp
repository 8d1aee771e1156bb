// SPDX-License-Identifier: GPL-3.0-or-later
// The captured start on its own: which command lines start, what arrives on
// the one pipe, and whether the parent's end blocks, for both ways of finding
// the program (the window's runner searches PATH, the job names a path).

#include "process/captured_child.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

using Lookup = kx::ChildPlan::Lookup;

// Everything the child writes, until it closes its end; waits on a
// non-blocking end as well.
std::string readAll(int fd) {
  std::string all;
  char buffer[256];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) all.append(buffer, static_cast<std::size_t>(got));
    else if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    else break;
  }
  return all;
}

struct StartCase {
  const char* name;
  const char* commandLine;
  Lookup lookup;
  bool starts;
  const char* output;  // both streams, in write order
};

class CapturedStartTable : public ::testing::TestWithParam<StartCase> {};

TEST_P(CapturedStartTable, StartsOnlyWhatItShouldAndJoinsBothStreams) {
  const StartCase& c = GetParam();
  std::optional<kx::Child> child = kx::startCapturedChild(c.commandLine, {.lookup = c.lookup});
  ASSERT_EQ(child.has_value(), c.starts);
  if (!child) return;
  EXPECT_EQ(readAll(child->pipe(0).get()), c.output);
  EXPECT_EQ(child->wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CapturedStartTable,
    ::testing::Values(
        StartCase{"emptyLine", "", Lookup::SearchPath, false, ""},
        StartCase{"blankLine", " \t ", Lookup::SearchPath, false, ""},
        StartCase{"emptyProgramName", "\"\" -c \"echo x\"", Lookup::SearchPath, false, ""},
        StartCase{"missingProgram", "/nonexistent/kx-no-such-tool", Lookup::SearchPath, false, ""},
        StartCase{"bareNameOnPath", "sh -c \"echo out; echo err >&2; echo out2\"", Lookup::SearchPath, true,
                  "out\nerr\nout2\n"},
        StartCase{"bareNameNotSearchedAsGiven", "sh -c \"echo x\"", Lookup::AsGiven, false, ""},
        StartCase{"pathAsGiven", "/bin/sh -c \"echo err >&2; echo out\"", Lookup::AsGiven, true, "err\nout\n"},
        StartCase{"inputIsEmpty", "/bin/sh -c \"cat; echo end\"", Lookup::AsGiven, true, "end\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CapturedStart, OnlyANonBlockingStartGivesANonBlockingEnd) {
  for (const bool nonBlocking : {false, true}) {
    SCOPED_TRACE(nonBlocking ? "non-blocking" : "blocking");
    std::optional<kx::Child> child =
        kx::startCapturedChild("/bin/sh -c \"sleep 0.2; echo late\"", {.nonBlockingReads = nonBlocking});
    ASSERT_TRUE(child);
    const int fd = child->pipe(0).get();
    EXPECT_EQ((fcntl(fd, F_GETFL) & O_NONBLOCK) != 0, nonBlocking);
    if (nonBlocking) {
      char byte;
      EXPECT_EQ(read(fd, &byte, 1), -1);  // the tool is still silent
      EXPECT_EQ(errno, EAGAIN);
    }
    EXPECT_EQ(readAll(fd), "late\n");
    EXPECT_EQ(child->wait(), 0);
  }
}

}  // namespace
