// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/clickable_image.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace kx {
namespace {

// To assistive technology a clickable image is a button that can be pressed.
class AccessibleClickableImage : public QAccessibleWidget {
 public:
  explicit AccessibleClickableImage(ClickableImage* image)
      : QAccessibleWidget(image, QAccessible::Button) {}
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& action) override {
    if (action == pressAction()) emit static_cast<ClickableImage*>(widget())->clicked();
  }
};

QAccessibleInterface* accessibleFor(const QString& className, QObject* object) {
  if (className == QLatin1String("kx::ClickableImage"))
    return new AccessibleClickableImage(static_cast<ClickableImage*>(object));
  return nullptr;
}

}  // namespace

ClickableImage::ClickableImage(QWidget* parent) : QWidget(parent) {
  static const bool factoryInstalled = (QAccessible::installFactory(accessibleFor), true);
  (void)factoryInstalled;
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
