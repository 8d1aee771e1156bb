// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tool's messages to whoever reads its standard error, written without
// ever blocking: a reader that stops reading (a window busy in a dialog or in
// its shutdown) must never hold the tool in write() while a stop waits to be
// handled. What the reader does not take yet waits here, bounded; a progress
// line still waiting is replaced by the next one, as only the newest matters.

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace kx::media {

class StatusWriter {
 public:
  /// Writes to `fd`; at most `limit` bytes wait at once (the oldest waiting
  /// lines go first when more come).
  explicit StatusWriter(int fd, std::size_t limit = 256 * 1024) : fd_(fd), limit_(limit) {}

  /// A message, written as it stands (a piece of at most PIPE_BUF bytes per
  /// write, so a reader never gets half of a short message).
  void say(std::string_view text);
  /// A progress line: replaces a progress line still waiting to be written.
  void sayProgress(std::string_view line);
  /// Writes what the reader takes now; never blocks.
  void flush();
  /// Waits at most `limit` for the reader to take what is left; true when
  /// nothing is left.
  bool finish(std::chrono::milliseconds limit);

  std::size_t waitingBytes() const { return waitingBytes_; }

 private:
  struct Entry {
    std::string text;
    bool progress;
  };
  void add(std::string_view text, bool progress);
  bool writeFront();

  int fd_;
  std::size_t limit_;
  std::deque<Entry> waiting_;
  std::size_t waitingBytes_ = 0;
  bool readerGone_ = false;
};

/// The tool's own writer, on standard error.
StatusWriter& status();

}  // namespace kx::media
