// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// When a mouse gesture on the frameless window moves it. Plain logic, so the
// rule is testable without a window system.

namespace kx {

/// Mouse button bits as the window reports them; any button past the first
/// three (side buttons, extra buttons) is one more bit.
enum MouseButtonBits : int { kLeftButton = 1, kRightButton = 2, kMiddleButton = 4, kOtherButton = 8 };

/// Which buttons are held, as the toolkit reports them.
struct HeldButtons {
  bool left = false;
  bool right = false;
  bool middle = false;
  bool other = false;  // any further button
};

/// The held buttons as a mask of MouseButtonBits.
constexpr int buttonMask(HeldButtons held) {
  return (held.left ? kLeftButton : 0) | (held.right ? kRightButton : 0) | (held.middle ? kMiddleButton : 0) |
         (held.other ? kOtherButton : 0);
}

/// True when a move with `buttonMask` held, after a press that landed on the
/// window's bare background (not on a control), should move the window: the
/// left button alone, never with another button held.
constexpr bool movesWindow(int buttonMask, bool pressOnBareBackground) {
  return pressOnBareBackground && buttonMask == kLeftButton;
}

}  // namespace kx
