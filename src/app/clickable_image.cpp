#include "app/clickable_image.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace kx {

ClickableImage::ClickableImage(QWidget* parent) : QWidget(parent) {
  // Moves without a button held are events too (the hover pictures need them).
  setMouseTracking(true);
}

void ClickableImage::setPicture(const QPixmap& picture) {
  picture_ = picture;
  update();
}

void ClickableImage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!picture_.isNull()) painter.drawPixmap(0, 0, picture_);
  // Reached with Tab, the image shows it the way the window's buttons do.
  if (hasFocus()) {
    painter.setPen(QPen(QColor(128, 255, 255, 200), 1, Qt::DotLine));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

void ClickableImage::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();
      emit clicked();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

void ClickableImage::focusInEvent(QFocusEvent* event) {
  update();
  QWidget::focusInEvent(event);
}

void ClickableImage::focusOutEvent(QFocusEvent* event) {
  update();
  QWidget::focusOutEvent(event);
}

void ClickableImage::mousePressEvent(QMouseEvent* event) {
  // Presses stop here: an image is a control, so it never starts a window move.
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void ClickableImage::mouseReleaseEvent(QMouseEvent* event) {
  const bool click = pressed_ && event->button() == Qt::LeftButton &&
                     rect().contains(event->position().toPoint());
  pressed_ = false;
  event->accept();
  if (click) emit clicked();
}

void ClickableImage::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  emit mouseMoved(event->buttons(), event->position());
}

}  // namespace kx
