// SPDX-License-Identifier: GPL-3.0-or-later
// The tests' private X server and its starter: each comes up on a display of
// its own that answers, one that cannot start or never answers leaves nothing
// behind and says why in bounded time, and the server ends with its keeper,
// with the keeper's owner, or after the command run on it.

#include <gtest/gtest.h>

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "test_support.h"
#include "tool_processes.h"
#include "xvfb_server.h"

namespace {

using kxtest::runCommand;
using kxtest::XvfbServer;

bool answers(const std::string& display) { return runCommand({"xdpyinfo", "-display", display}).exitCode == 0; }

bool gone(pid_t pid) { return kill(pid, 0) == -1 && errno == ESRCH; }

// The first line `fd` gives (the starter's display), then closes it.
std::string firstLine(int fd) {
  std::string line;
  char c = 0;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  close(fd);
  return line;
}

int endOf(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

class XvfbServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdpyinfo"})
      ASSERT_TRUE(kxtest::onPath(tool)) << tool << " is not installed (scripts/install-deps.sh installs it)";
  }
};

TEST_F(XvfbServerTest, TwoServersTakeDisplaysOfTheirOwnAndStopEndsOne) {
  XvfbServer first;
  XvfbServer second;
  const std::string a = first.start("320x240x24");
  const std::string b = second.start();
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NE(a, b);
  EXPECT_EQ(a.front(), ':');
  EXPECT_EQ(first.display(), a);
  const std::string info = runCommand({"xdpyinfo", "-display", a}).output;
  EXPECT_NE(info.find("320x240 pixels"), std::string::npos) << info;

  const pid_t pid = first.pid();
  first.stop();
  EXPECT_TRUE(gone(pid));
  EXPECT_FALSE(answers(a));
  EXPECT_TRUE(first.display().empty());
  EXPECT_EQ(first.pid(), -1);
  first.stop();  // a second stop does nothing
  EXPECT_TRUE(answers(b)) << "stopping one server ended the other";
}

TEST_F(XvfbServerTest, TheServerEndsWithTheObject) {
  pid_t pid = -1;
  std::string display;
  {
    XvfbServer server;
    display = server.start();
    ASSERT_FALSE(display.empty());
    pid = server.pid();
  }
  EXPECT_TRUE(gone(pid));
  EXPECT_FALSE(answers(display));
}

TEST_F(XvfbServerTest, AServerThatCannotStartGivesNoDisplayAndLeavesNoProcess) {
  for (const char* screen : {"bogus", "64x64x7"}) {
    SCOPED_TRACE(screen);
    XvfbServer server;
    EXPECT_EQ(server.start(screen), "");
    EXPECT_EQ(server.pid(), -1);
    // Not even a zombie: the failed server was reaped.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
  }
}

// ---- The starter itself, as the shell and Python tests use it

TEST_F(XvfbServerTest, ACommandRunsOnTheServerWhichEndsAfterIt) {
  const auto run = runCommand({kxtest::xvfbStarter(), "--screen", "320x240x24", "--", "sh", "-c",
                               "echo \"$DISPLAY\"; xdpyinfo | grep -q '320x240 pixels' && exit 7"});
  EXPECT_EQ(run.exitCode, 7) << run.output;
  ASSERT_EQ(run.output.front(), ':') << run.output;
  EXPECT_FALSE(answers(run.output.substr(0, run.output.find('\n'))));
}

// An Xvfb that never names its display: the starter gives up in the time it
// was given, says so, and ends that Xvfb (a starter that waits on is killed
// after 20 s: status 137).
TEST_F(XvfbServerTest, AServerThatNeverAnswersIsGivenUpWithAReason) {
  const std::filesystem::path fake = kxtest::freshDir("silent-xvfb");
  std::ofstream(fake / "Xvfb") << "#!/bin/sh\necho $$ >\"" << (fake / "pid").string() << "\"\nexec sleep 600\n";
  std::filesystem::permissions(fake / "Xvfb", std::filesystem::perms::owner_all);
  const auto run =
      runCommand({"timeout", "-s", "KILL", "20", "env", "PATH=" + fake.string() + ":" + std::getenv("PATH"),
                  kxtest::xvfbStarter(), "--timeout", "2"});
  EXPECT_EQ(run.exitCode, 2) << run.output;
  EXPECT_NE(run.output.find("xvfb-start: Xvfb did not name its display within 2 s"), std::string::npos) << run.output;
  pid_t silent = 0;
  std::ifstream(fake / "pid") >> silent;
  ASSERT_GT(silent, 0) << "the stand-in Xvfb did not run";
  EXPECT_TRUE(kxtest::waitUntil([&] { return gone(silent); })) << "the silent Xvfb was left running";
}

// The server dies with its keeper, and with the keeper's owner, however they
// end.
TEST_F(XvfbServerTest, TheServerEndsWithItsKeeperOrTheKeepersOwner) {
  struct Case {
    const char* name;
    std::vector<std::string> argv;  // the process killed; the starter is it or its child
  };
  const std::string starter = kxtest::xvfbStarter();
  for (const Case& row :
       {Case{"keeper killed", {starter}}, Case{"owner killed", {"sh", "-c", "\"$0\" & wait", starter}}}) {
    SCOPED_TRACE(row.name);
    int out = -1;
    const pid_t pid = kxtest::startCaptured(row.argv, out);
    ASSERT_GT(pid, 0);
    const std::string display = firstLine(out);
    ASSERT_EQ(display.front(), ':') << display;
    ASSERT_TRUE(answers(display));
    kill(pid, SIGKILL);
    endOf(pid);
    EXPECT_TRUE(kxtest::waitUntil([&] { return !answers(display); })) << display << " outlived " << row.name;
  }
}

// Displays of a given range: a taken one is passed over; none free is said.
TEST_F(XvfbServerTest, AGivenRangePassesOverTakenDisplays) {
  const std::string starter = kxtest::xvfbStarter();
  int out = -1;
  const pid_t first = kxtest::startCaptured({starter, "--displays", "420-439"}, out);
  const std::string taken = firstLine(out);
  ASSERT_EQ(taken.front(), ':') << taken;
  const std::string n = taken.substr(1);
  const auto none = runCommand({starter, "--displays", n + "-" + n, "--", "true"});
  EXPECT_EQ(none.exitCode, 2) << none.output;
  EXPECT_NE(none.output.find("no display between :" + n + " and :" + n), std::string::npos) << none.output;
  const auto next = runCommand(
      {starter, "--displays", n + "-" + std::to_string(std::stoi(n) + 9), "--", "sh", "-c", "echo \"$DISPLAY\""});
  EXPECT_EQ(next.exitCode, 0) << next.output;
  EXPECT_NE(next.output, taken + "\n");
  EXPECT_TRUE(answers(taken)) << "the later starters ended the first one's server";
  kill(first, SIGTERM);
  const int status = endOf(first);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_FALSE(answers(taken));
}

}  // namespace
