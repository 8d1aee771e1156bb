// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// When a mouse gesture on the frameless window moves it. Plain logic, so the
// rule is testable without a window system.

namespace kx {

/// Mouse button bits as the window reports them.
enum MouseButtonBits : int { kLeftButton = 1, kRightButton = 2, kMiddleButton = 4 };

/// True when a move with `buttonMask` held, after a press that landed on the
/// window's bare background (not on a control), should move the window: the
/// left button alone, never with another button held.
constexpr bool movesWindow(int buttonMask, bool pressOnBareBackground) {
  return pressOnBareBackground && buttonMask == kLeftButton;
}

}  // namespace kx
