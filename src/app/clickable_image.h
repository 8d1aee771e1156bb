// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// ClickableImage: a picture with click and mouse-move events and no drawing
// surface of its own. With no picture it is a transparent hot area.

#include <QPixmap>
#include <QWidget>

namespace kx {

class ClickableImage : public QWidget {
  Q_OBJECT
 public:
  explicit ClickableImage(QWidget* parent = nullptr);

  const QPixmap& picture() const { return picture_; }
  /// Shows `picture` from the next paint on; the widget keeps its size.
  void setPicture(const QPixmap& picture);

 signals:
  /// Press and release of the left button inside the image, or Space or
  /// Enter while it has the keyboard focus.
  void clicked();
  /// Every move of the pointer over the image, buttons held or not.
  void mouseMoved(Qt::MouseButtons buttons, QPointF position);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  QPixmap picture_;
  bool pressed_ = false;
};

}  // namespace kx
