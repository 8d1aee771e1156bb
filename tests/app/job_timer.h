// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's spare timer (Timer1) lent to a conversion job in the tests: its
// ticks run the job's poll step. The program itself never lends it.

#include <QObject>
#include <QTimer>

#include <functional>

#include "job/poll_timer.h"

namespace kx {

class Timer1PollTimer final : public PollTimer {
 public:
  explicit Timer1PollTimer(QTimer& timer) : timer_(timer) {
    connection_ = QObject::connect(&timer_, &QTimer::timeout, [this] {
      // A copy: the tick may end the job, which drops its handler.
      if (const auto tick = tick_) tick();
    });
  }
  Timer1PollTimer(const Timer1PollTimer&) = delete;
  Timer1PollTimer& operator=(const Timer1PollTimer&) = delete;
  ~Timer1PollTimer() override { QObject::disconnect(connection_); }

  void setInterval(int milliseconds) override { timer_.setInterval(milliseconds); }
  void setEnabled(bool enabled) override {
    if (enabled) {
      timer_.start();
    } else {
      timer_.stop();
    }
  }
  void setTickHandler(std::function<void()> tick) override { tick_ = std::move(tick); }

 private:
  QTimer& timer_;
  QMetaObject::Connection connection_;
  std::function<void()> tick_;
};

}  // namespace kx
