// SPDX-License-Identifier: GPL-3.0-or-later
#include "mediatool/status_writer.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kx::media {

void StatusWriter::say(std::string_view text) {
  // One entry per piece that a pipe takes whole.
  while (!text.empty()) {
    const std::size_t piece = std::min<std::size_t>(text.size(), PIPE_BUF);
    add(text.substr(0, piece), false);
    text.remove_prefix(piece);
  }
  flush();
}

void StatusWriter::sayProgress(std::string_view line) {
  for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
    if (!it->progress) continue;
    waitingBytes_ -= it->text.size();
    waiting_.erase(it);
    break;
  }
  add(line.substr(0, std::min<std::size_t>(line.size(), PIPE_BUF)), true);
  flush();
}

void StatusWriter::add(std::string_view text, bool progress) {
  if (readerGone_ || text.empty()) return;
  waiting_.push_back({std::string(text), progress});
  waitingBytes_ += text.size();
  // Past the bound the oldest lines go: the reason a run ended comes last.
  while (waitingBytes_ > limit_ && waiting_.size() > 1) {
    waitingBytes_ -= waiting_.front().text.size();
    waiting_.pop_front();
  }
}

// Writes the first waiting entry, or what of it the reader takes; false when
// the reader takes nothing now.
bool StatusWriter::writeFront() {
  pollfd p{fd_, POLLOUT, 0};
  int ready;
  do {
    ready = poll(&p, 1, 0);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return false;
  if (p.revents & (POLLERR | POLLNVAL)) {
    readerGone_ = true;
    return false;
  }
  // A pipe with room for one page takes up to PIPE_BUF bytes without
  // blocking; a terminal or a file always takes them.
  std::string& text = waiting_.front().text;
  ssize_t n;
  do {
    n = write(fd_, text.data(), text.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    if (errno == EAGAIN) return false;
    readerGone_ = true;  // EPIPE and the like: nobody will read any more
    return false;
  }
  waitingBytes_ -= static_cast<std::size_t>(n);
  if (static_cast<std::size_t>(n) == text.size()) waiting_.pop_front();
  else text.erase(0, static_cast<std::size_t>(n));
  return true;
}

void StatusWriter::flush() {
  while (!waiting_.empty() && !readerGone_)
    if (!writeFront()) break;
  if (readerGone_) {
    waiting_.clear();
    waitingBytes_ = 0;
  }
}

bool StatusWriter::finish(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    flush();
    if (waiting_.empty()) return true;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLOUT, 0};
    poll(&p, 1, static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 100)));
  }
}

StatusWriter& status() {
  static StatusWriter writer(STDERR_FILENO);
  return writer;
}

}  // namespace kx::media
