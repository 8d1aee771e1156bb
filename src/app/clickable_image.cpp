#include "app/clickable_image.h"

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
  if (picture_.isNull()) return;
  QPainter painter(this);
  painter.drawPixmap(0, 0, picture_);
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
