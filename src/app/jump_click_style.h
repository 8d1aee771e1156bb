// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A slider style under which a left click on the track moves the handle right
// under the pointer, as a media player's time bar does, instead of paging.

#include <QProxyStyle>

namespace kx {

class JumpClickStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                QStyleHintReturn* returnData = nullptr) const override;
};

}  // namespace kx
