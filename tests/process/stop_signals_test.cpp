// SPDX-License-Identifier: GPL-3.0-or-later
// The self-pipe of the program's stop signals: each of SIGTERM, SIGHUP and
// SIGINT ends up as its number on the pipe instead of ending the process.

#include "process/stop_signals.h"

#include <poll.h>
#include <signal.h>

#include <gtest/gtest.h>

namespace {

TEST(StopSignals, EachStopSignalArrivesOnThePipe) {
  const int pipe = kx::stopSignalPipe();
  ASSERT_GE(pipe, 0);
  EXPECT_EQ(kx::stopSignalPipe(), pipe) << "installed once";
  EXPECT_EQ(kx::takeStopSignal(), 0);
  for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    ASSERT_EQ(raise(sig), 0);  // would end the test program without the handler
    pollfd p{pipe, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 5000), 1);
    EXPECT_EQ(kx::takeStopSignal(), sig);
    EXPECT_EQ(kx::takeStopSignal(), 0) << "read once";
  }
}

}  // namespace
