// SPDX-License-Identifier: GPL-3.0-or-later
// The frameless window's own move, minimise, close and hover pictures, and the
// time bar's background.

#include <QMouseEvent>
#include <QSlider>
#include <QWindow>

#include "app/clickable_image.h"
#include "app/form1.h"
#include "decoration/window_drag.h"

namespace kx {
namespace {

int heldMask(Qt::MouseButtons buttons) {
  return buttonMask({.left = buttons.testFlag(Qt::LeftButton),
                     .right = buttons.testFlag(Qt::RightButton),
                     .middle = buttons.testFlag(Qt::MiddleButton),
                     .other = (buttons & ~(Qt::LeftButton | Qt::RightButton | Qt::MiddleButton)).toInt() != 0});
}

}  // namespace

// Presses that reach the window itself come either from its bare background or
// from a child that let them through (a label); only the first arms a move.
void Form1::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  dragArmed_ = event->button() == Qt::LeftButton && childAt(at) == nullptr;
  systemMoveTried_ = false;
  systemMoveStarted_ = false;
  dragPressGlobal_ = event->globalPosition().toPoint();
  dragWindowStart_ = pos();
  event->accept();
}

// The window manager's own move loop is preferred (it knows screen edges and
// snapping); where there is none (a bare X server, offscreen) startSystemMove
// declines and the window follows the pointer by itself.
void Form1::mouseMoveEvent(QMouseEvent* event) {
  if (!movesWindow(heldMask(event->buttons()), dragArmed_)) return;
  if (!systemMoveTried_) {
    systemMoveTried_ = true;
    QWindow* window = windowHandle();
    systemMoveStarted_ = window != nullptr && window->startSystemMove();
  }
  if (systemMoveStarted_) return;
  move(dragWindowStart_ + (event->globalPosition().toPoint() - dragPressGlobal_));
}

void Form1::mouseReleaseEvent(QMouseEvent* event) {
  if (event->buttons() == Qt::NoButton) dragArmed_ = false;
}

void Form1::Image6_Click() { showMinimized(); }

void Form1::Image6_MouseMove() {
  if (dashon) return;
  Image6->setPicture(imdashon->picture());
  dashon = true;
}

void Form1::Image7_MouseMove() {
  if (xon) return;
  Image7->setPicture(imxon->picture());
  xon = true;
}

// The pictures fall back on the timer rather than on leaving, close first.
void Form1::time1_Timer() {
  if (xon) {
    Image7->setPicture(imxoff->picture());
    xon = false;
    Image7->repaint();
  }
  if (dashon) {
    Image6->setPicture(imdashoff->picture());
    dashon = false;
    Image6->repaint();
  }
}

// The close picture closes the window like any other close request.
void Form1::Image7_Click() { shutDown(); }

// The time bar's background is (100, 100, 100): the slider fills its own
// background from its palette.
void Form1::installTimeBarBackground() {
  QPalette palette = tslide->palette();
  palette.setColor(QPalette::Window, QColor(100, 100, 100));
  tslide->setPalette(palette);
  tslide->setAutoFillBackground(true);
}

}  // namespace kx
