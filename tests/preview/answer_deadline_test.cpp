// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview/answer_deadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using namespace std::chrono_literals;
using kx::AnswerDeadline;

// One thing that happens, at a time counted from the first request.
struct Event {
  // Sent starts a request's clock. Heard is a final answer to that request, and HeardMore is an
  // answer with more still to come: the third argument to heard() is true.
  enum Kind { Sent, Heard, HeardMore } kind;
  std::uint32_t id;
  std::chrono::milliseconds at;
};

struct Row {
  const char* name;
  std::vector<Event> events;
  std::chrono::milliseconds lastInTime;  // the latest moment it is not yet missed
  bool missedAfterwards;                  // and whether it is just after that
};

// Each row is traced from a limit of 3s. For example, with requests 1 at 0ms and 2 at 2000ms, a
// final answer to 1 at 2100ms leaves 2's own limit, 2000+3000 = 5000ms. An answer with more to
// come to request 2 at 2500ms covers 1 as well and sets the limit to 5500ms.
TEST(AnswerDeadline, EachRequestIsHeardFromWithinTheLimitOfItsSending) {
  const Row rows[] = {
      {"nothing sent: nothing due", {}, 60000ms, false},
      {"one request unanswered", {{Event::Sent, 1, 0ms}}, 3000ms, true},
      {"newer moves do not put off a stuck server",
       {{Event::Sent, 1, 0ms}, {Event::Sent, 2, 1000ms}, {Event::Sent, 3, 2900ms}},
       3000ms,
       true},
      {"its keyframe picture gives the exact frame the limit afresh",
       {{Event::Sent, 1, 0ms}, {Event::HeardMore, 1, 1000ms}},
       4000ms,
       true},
      {"an older request answered as abandoned leaves the newer's own limit",
       {{Event::Sent, 1, 0ms}, {Event::Sent, 2, 2000ms}, {Event::Heard, 1, 2100ms}},
       5000ms,
       true},
      {"an older request's keyframe picture does not put off the newer's",
       {{Event::Sent, 1, 0ms}, {Event::Sent, 2, 1000ms}, {Event::HeardMore, 1, 2000ms}},
       4000ms,
       true},
      {"an answer to the newest answers every older one",
       {{Event::Sent, 1, 0ms}, {Event::Sent, 2, 1000ms}, {Event::HeardMore, 2, 2500ms}},
       5500ms,
       true},
      {"the last answer: nothing more is due",
       {{Event::Sent, 1, 0ms}, {Event::HeardMore, 1, 500ms}, {Event::Heard, 1, 1500ms}},
       60000ms,
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A default time_point is the clock's epoch; each event's time is an offset from it.
    const AnswerDeadline::Clock::time_point start{};
    AnswerDeadline deadline(3s);
    for (const Event& e : row.events) {
      if (e.kind == Event::Sent)
        deadline.sent(e.id, start + e.at);
      else
        deadline.heard(e.id, start + e.at, e.kind == Event::HeardMore);
    }
    // The limit is inclusive: the deadline is not yet missed at exactly lastInTime, and the second
    // check decides whether it is missed one millisecond later.
    EXPECT_FALSE(deadline.missed(start + row.lastInTime));
    EXPECT_EQ(deadline.missed(start + row.lastInTime + 1ms), row.missedAfterwards);
  }
}

}  // namespace
