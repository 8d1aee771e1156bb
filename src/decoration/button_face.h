// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stored look of the window's owner-drawn buttons and the rule that picks
// the face colour from the button's state. Plain data, no toolkit.

#include <cstdint>

namespace kx {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(Rgb, Rgb) = default;
};

/// One button's stored settings, under the button widget's own property names.
struct ButtonLook {
  const char* fontFamily = "Tahoma";
  double fontPoints = 8.25;
  bool fontBold = true;
  Rgb forecolor;
  Rgb colorbuttonup;
  Rgb colorbuttonhover;
  Rgb colorbuttondown;
  Rgb colorbright;
  Rgb captionhighlitecolor;
  Rgb iconhighlitecolor;
  int colorscheme = 0;
  int borderbrightness = 0;
  bool displayhand = false;
  bool iconhighlite = false;
};

/// The face colour: the down colour while pressed (hovered or not), else the
/// hover colour under the pointer, else the up colour.
Rgb buttonFace(const ButtonLook& look, bool pressed, bool hovered);

/// The four looks of the window: the main commands (Command6, Command9, stop,
/// Command5, handresbt), the download button (Command1), its cancel button
/// (cmdCancel) and the save button (Command8).
ButtonLook commandButtonLook();
ButtonLook downloadButtonLook();
ButtonLook cancelButtonLook();
ButtonLook saveButtonLook();

}  // namespace kx
