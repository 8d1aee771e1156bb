// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/jump_click_style.h"

namespace kx {

// Left and middle presses on the track set the value under the pointer at once; every other hint
// is left to the wrapped style.
int JumpClickStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                              QStyleHintReturn* returnData) const {
  if (hint == SH_Slider_AbsoluteSetButtons) return Qt::LeftButton | Qt::MiddleButton;
  return QProxyStyle::styleHint(hint, option, widget, returnData);
}

}  // namespace kx
