// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoration/button_face.h"

namespace kx {

// Pressed wins over hovered, so a pressed button under the pointer shows colorbuttondown.
Rgb buttonFace(const ButtonLook& look, bool pressed, bool hovered) {
  if (pressed) return look.colorbuttondown;
  return hovered ? look.colorbuttonhover : look.colorbuttonup;
}

// Every colour field is set here; fontBold keeps its default true, and displayhand and
// iconhighlite keep false.
ButtonLook commandButtonLook() {
  ButtonLook look;
  look.fontFamily = "Tahoma";
  look.fontPoints = 8.25;
  look.forecolor = {0, 64, 64};
  look.colorbuttonup = {32, 103, 208};
  look.colorbuttonhover = {80, 153, 233};
  look.colorbuttondown = {16, 103, 160};
  look.colorbright = {176, 237, 255};
  look.captionhighlitecolor = {128, 128, 128};
  look.iconhighlitecolor = {64, 64, 64};
  look.colorscheme = 1;
  look.borderbrightness = 0;
  return look;
}

// Starts from the command look, so its up, hover, down and bright colours and colorscheme 1 carry
// over; only the font, the text colours and the border brightness differ.
ButtonLook downloadButtonLook() {
  ButtonLook look = commandButtonLook();
  look.fontFamily = "Comic Sans MS";
  look.fontPoints = 11.25;
  look.forecolor = {0, 0, 128};
  look.captionhighlitecolor = {0, 64, 64};
  look.iconhighlitecolor = {0, 0, 0};
  look.borderbrightness = 4;
  return look;
}

// Built from the defaults rather than from the command look, so borderbrightness stays 0 and
// fontBold true.
ButtonLook cancelButtonLook() {
  ButtonLook look;
  look.fontFamily = "Comic Sans MS";
  look.fontPoints = 11.25;
  look.forecolor = {0, 0, 128};
  look.colorbuttonup = {0, 128, 128};
  look.colorbuttonhover = {0, 192, 192};
  look.colorbuttondown = {0, 64, 64};
  look.colorbright = {0, 192, 192};
  look.captionhighlitecolor = {192, 192, 255};
  look.iconhighlitecolor = {0, 0, 0};
  look.colorscheme = 0;
  return look;
}

// Also built from the defaults: colorscheme 0, borderbrightness 0, fontBold true.
ButtonLook saveButtonLook() {
  ButtonLook look;
  look.fontFamily = "Tahoma";
  look.fontPoints = 8.25;
  look.forecolor = {64, 64, 64};
  look.colorbuttonup = {192, 192, 192};
  look.colorbuttonhover = {224, 224, 224};
  look.colorbuttondown = {64, 64, 64};
  look.colorbright = {128, 128, 128};
  look.captionhighlitecolor = {0, 0, 0};
  look.iconhighlitecolor = {0, 0, 0};
  look.colorscheme = 0;
  return look;
}

}  // namespace kx
