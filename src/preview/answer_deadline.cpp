// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview/answer_deadline.h"

namespace kx {

void AnswerDeadline::sent(std::uint32_t id, Clock::time_point now) { waiting_.push_back({id, now + limit_}); }

void AnswerDeadline::heard(std::uint32_t id, Clock::time_point now, bool more) {
  // Answers come in the order sent: everything before `id` has been answered.
  while (!waiting_.empty() && waiting_.front().id <= id) waiting_.pop_front();
  // With a newer request waiting, that one's deadline is the one that counts.
  if (more && waiting_.empty()) waiting_.push_back({id, now + limit_});
}

bool AnswerDeadline::missed(Clock::time_point now) const {
  return !waiting_.empty() && now > waiting_.front().due;
}

}  // namespace kx
