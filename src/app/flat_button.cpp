// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/flat_button.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

namespace kx {
namespace {

// Opaque: the look's colours carry no alpha, so QColor's default of 255 applies.
QColor toQColor(Rgb c) { return QColor(c.r, c.g, c.b); }

}  // namespace

FlatButton::FlatButton(const QString& caption, const ButtonLook& look, QWidget* parent)
    : QAbstractButton(parent), look_(look) {
  setText(caption);
  // Without WA_Hover the widget gets no hover events, and enterEvent and leaveEvent keep hovered_
  // for the face colour.
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(look.displayhand ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// buttonFace picks the look's colour from the pressed state and hovered_, so the face follows each
// press, release, enter and leave.
QColor FlatButton::faceColor() const {
  return toQColor(buttonFace(look_, isDown(), hovered_));
}

QSize FlatButton::sizeHint() const { return {150, 24}; }

void FlatButton::enterEvent(QEnterEvent* event) {
  // Set before update() so the repaint it schedules already uses the hover face.
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void FlatButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void FlatButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Inset by half a pixel so the 1-pixel outline falls on pixel centres and stays sharp under
  // antialiasing.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const QColor face = faceColor();

  // A soft vertical gradient over the face colour reads as a raised surface;
  // pressed buttons lose it and sink.
  QLinearGradient fill(box.topLeft(), box.bottomLeft());
  if (isDown()) {
    fill.setColorAt(0, face.darker(115));
    fill.setColorAt(1, face);
  } else {
    fill.setColorAt(0, face.lighter(118));
    fill.setColorAt(1, face.darker(108));
  }
  QPainterPath shape;
  shape.addRoundedRect(box, 4, 4);
  painter.fillPath(shape, fill);

  // The bright colour rims the top edge; the border brightness lightens the
  // outline of the looks that ask for it.
  QColor rim = toQColor(look_.colorbright);
  rim.setAlpha(isDown() ? 60 : 150);
  painter.setPen(QPen(rim, 1));
  painter.drawLine(QPointF(box.left() + 4, box.top() + 1), QPointF(box.right() - 4, box.top() + 1));
  // A higher border brightness means less darkening: 2 gives darker(140), 4 gives darker(120),
  // against darker(160) at 0.
  painter.setPen(QPen(face.darker(160 - 10 * look_.borderbrightness), 1));
  painter.drawPath(shape);

  if (hasFocus()) {
    QColor focus = toQColor(look_.captionhighlitecolor);
    focus.setAlpha(120);
    painter.setPen(QPen(focus, 1, Qt::DotLine));
    painter.drawRoundedRect(box.adjusted(2.5, 2.5, -2.5, -2.5), 3, 3);
  }

  painter.setFont(font());
  // The caption drops one pixel while pressed, matching the sunken gradient.
  const QRect textBox = isDown() ? rect().translated(0, 1) : rect();
  painter.setPen(isEnabled() ? toQColor(look_.forecolor) : toQColor(look_.captionhighlitecolor));
  painter.drawText(textBox, Qt::AlignCenter, text());
}

}  // namespace kx
