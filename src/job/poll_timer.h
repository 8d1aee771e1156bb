// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The periodic timer a job borrows to poll its tool: the main window's spare
// timer in the program, a plain driver in tests.

#include <functional>

namespace kx {

class PollTimer {
 public:
  virtual ~PollTimer() = default;
  virtual void setInterval(int milliseconds) = 0;
  virtual void setEnabled(bool enabled) = 0;
  /// What each tick runs; an empty handler makes ticks do nothing.
  virtual void setTickHandler(std::function<void()> tick) = 0;
};

}  // namespace kx
