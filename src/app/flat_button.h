// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// FlatButton: the owner-drawn push button of the window. Its face takes the
// "up" colour at rest, the "hover" colour under the pointer and the "down"
// colour while pressed; the other stored colours of the button's look are kept
// with it and used for the caption and the bevel.

#include <QAbstractButton>

#include "decoration/button_face.h"

namespace kx {

class FlatButton : public QAbstractButton {
  Q_OBJECT
 public:
  FlatButton(const QString& caption, const ButtonLook& look, QWidget* parent = nullptr);

  const ButtonLook& look() const { return look_; }
  /// The colour the face is painted with right now.
  QColor faceColor() const;
  bool isHovered() const { return hovered_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  ButtonLook look_;
  bool hovered_ = false;
};

}  // namespace kx
