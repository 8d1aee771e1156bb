// SPDX-License-Identifier: GPL-3.0-or-later
// The handlers' guards, on their own and around real nested runs: a ticket
// taken before a run tells afterwards whether a fresh start, a close or the
// owner's end happened meanwhile; a run scope says what is on the stack and
// defers a request that would nest.
#include "process/run_guard.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "process/command_line.h"
#include "process/console_capture.h"

namespace {

using kx::RunEpoch;
enum class Kind { None, Probe, Grab };
using Nesting = kx::RunNesting<Kind>;

struct TicketCase {
  const char* name;
  void (*meanwhile)(std::unique_ptr<RunEpoch>& epoch);
  bool holds;
  bool ownerAlive;
};

const TicketCase kTicketCases[] = {
    {"nothing happened", [](std::unique_ptr<RunEpoch>&) {}, true, true},
    {"a fresh start", [](std::unique_ptr<RunEpoch>& e) { e->advance(); }, false, true},
    {"the owner closed", [](std::unique_ptr<RunEpoch>& e) { e->close(); }, false, true},
    {"the owner is gone", [](std::unique_ptr<RunEpoch>& e) { e.reset(); }, false, false},
};

TEST(RunEpoch, TicketTellsWhatHappenedSinceItWasTaken) {
  for (const TicketCase& c : kTicketCases) {
    SCOPED_TRACE(c.name);
    auto epoch = std::make_unique<RunEpoch>();
    const RunEpoch::Ticket ticket = epoch->ticket();
    c.meanwhile(epoch);
    EXPECT_EQ(ticket.holds(), c.holds);
    EXPECT_EQ(ticket.ownerAlive(), c.ownerAlive);
  }
}

TEST(RunEpoch, TicketsTakenAfterAFreshStartHoldButNoneAfterAClose) {
  RunEpoch epoch;
  epoch.advance();
  EXPECT_TRUE(epoch.ticket().holds());
  epoch.close();
  EXPECT_TRUE(epoch.closed());
  EXPECT_FALSE(epoch.ticket().holds());
  epoch.advance();
  EXPECT_FALSE(epoch.ticket().holds()) << "a closed owner stays closed";
}

TEST(RunNesting, ScopesRestoreTheOuterKindAndDeferOnlyWhileBusy) {
  Nesting runs;
  EXPECT_FALSE(runs.busy());
  EXPECT_EQ(runs.innermost(), Kind::None);
  EXPECT_FALSE(runs.deferIfBusy()) << "nothing on the stack: the request runs now";
  EXPECT_FALSE(runs.hasDeferred());
  {
    const Nesting::Scope probe(runs, Kind::Probe);
    {
      const Nesting::Scope grab(runs, Kind::Grab);
      EXPECT_EQ(runs.innermost(), Kind::Grab);
      EXPECT_TRUE(runs.deferIfBusy());
    }
    EXPECT_TRUE(runs.busy());
    EXPECT_EQ(runs.innermost(), Kind::Probe);
  }
  EXPECT_FALSE(runs.busy());
  EXPECT_EQ(runs.innermost(), Kind::None);
  EXPECT_TRUE(runs.hasDeferred()) << "the request outlives the run it waited for";
  runs.forgetDeferred();
  EXPECT_FALSE(runs.hasDeferred());
}

std::string shell(const std::string& script) { return "/bin/sh -c " + kx::quotedArgument(script); }

// The shape every waiting handler has, with two real runners: an outer run
// whose child speaks late, and a run nested in its event pump after a fresh
// start. The outer handler sees its ticket fail; the nested one's holds; the
// outer run still gets all its own output, after the nested run's; a request
// made during the nested run waits for both to return.
TEST(RunGuards, NestedRunOnAnotherRunnerAfterAFreshStart) {
  RunEpoch epoch;
  Nesting runs;
  kx::ConsoleCapture outer;
  kx::ConsoleCapture inner;
  std::vector<std::string> heard;
  outer.setReadHandler([&](std::string_view data) {
    heard.emplace_back("outer:" + std::string(data));
    return kx::ConsoleCapture::ReadResult::KeepReading;
  });
  inner.setReadHandler([&](std::string_view data) {
    heard.emplace_back("inner:" + std::string(data));
    return kx::ConsoleCapture::ReadResult::KeepReading;
  });

  bool nestedTicketHeld = false;
  bool requestDeferred = false;
  int pumps = 0;
  outer.setEventPump([&] {
    if (++pumps != 1) return;
    epoch.advance();  // a newer selection, made while the outer run waits
    const RunEpoch::Ticket nested = epoch.ticket();
    const Nesting::Scope scope(runs, Kind::Grab);
    inner.setEventPump([&] { requestDeferred = requestDeferred || runs.deferIfBusy(); });
    EXPECT_EQ(inner.RunProcess(shell("sleep 0.05; printf in")), 0);
    nestedTicketHeld = nested.holds();
  });

  const RunEpoch::Ticket outerTicket = epoch.ticket();
  std::int32_t exitCode = -1;
  {
    const Nesting::Scope scope(runs, Kind::Probe);
    exitCode = outer.RunProcess(shell("sleep 0.2; printf out"));
    EXPECT_EQ(runs.innermost(), Kind::Probe);
  }

  EXPECT_EQ(exitCode, 0) << "the outer run went on to its child's own end";
  EXPECT_EQ(heard, (std::vector<std::string>{"inner:in", "outer:out"}));
  EXPECT_TRUE(nestedTicketHeld);
  EXPECT_FALSE(outerTicket.holds()) << "the outer handler must not draw over the newer start";
  EXPECT_TRUE(requestDeferred);
  EXPECT_TRUE(runs.hasDeferred());
  EXPECT_FALSE(runs.busy());
}

}  // namespace
