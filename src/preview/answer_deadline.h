// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// When the window gives up on the warm grabber. The server answers every
// request, in the order sent: an older one it drops is answered "abandoned"
// at once. So a server that works is heard from within the limit of each
// request sent to it; one that is not is stuck. A newer request never puts
// off an older one's deadline: otherwise a user who keeps moving the time
// bar would keep a stuck server waited on.

#include <chrono>
#include <cstdint>
#include <deque>

namespace kx {

class AnswerDeadline {
 public:
  using Clock = std::chrono::steady_clock;

  explicit AnswerDeadline(Clock::duration limit) : limit_(limit) {}

  /// Request `id` went to the server at `now`.
  void sent(std::uint32_t id, Clock::time_point now);
  /// An answer to `id` came at `now`; `more` when it is not that request's
  /// last (a keyframe picture before the exact frame), whose next answer
  /// then has the limit from now.
  void heard(std::uint32_t id, Clock::time_point now, bool more);
  /// True when some request has waited past its limit for an answer.
  bool missed(Clock::time_point now) const;

 private:
  struct Waiting {
    std::uint32_t id;
    Clock::time_point due;
  };
  Clock::duration limit_;
  std::deque<Waiting> waiting_;  // oldest first
};

}  // namespace kx
