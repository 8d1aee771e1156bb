// SPDX-License-Identifier: GPL-3.0-or-later
// The tests' private X server: each comes up on a display of its own that
// answers, one that cannot start leaves nothing behind, and stop or the end of
// the object ends it.

#include <gtest/gtest.h>

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>

#include "test_support.h"
#include "xvfb_server.h"

namespace {

using kxtest::runCommand;
using kxtest::XvfbServer;

bool answers(const std::string& display) { return runCommand({"xdpyinfo", "-display", display}).exitCode == 0; }

bool gone(pid_t pid) { return kill(pid, 0) == -1 && errno == ESRCH; }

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

}  // namespace
