// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/picture_box.h"

#include <QPainter>
#include <cmath>

namespace kx {

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
  // paintEvent fills its whole rectangle itself, so Qt need not erase the background before each
  // paint.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureBox::setLogicalSize(double width, double height) {
  width_ = width;
  height_ = height;
  // The pixel size is rounded, e.g. 112.5 becomes 113, while logicalWidth keeps 112.5 for later
  // scaling.
  resize(static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)));
  update();
}

void PictureBox::clear() {
  image_ = QImage();
  update();
}

bool PictureBox::loadPicture(const QString& path) {
  QImage loaded;
  // On failure the current image and size stay as they were.
  if (!loaded.load(path)) return false;
  setPicture(loaded);
  return true;
}

void PictureBox::setPicture(const QImage& picture) {
  image_ = picture;
  // A picture of the @2x artwork set covers half its pixels in window units.
  const QSizeF size = picture.deviceIndependentSize();
  setLogicalSize(size.width(), size.height());
}

bool PictureBox::drawStretched(const QImage& source) {
  const int w = width();
  const int h = height();
  // A null source or a zero-sized surface leaves the drawn image unchanged.
  if (source.isNull() || w <= 0 || h <= 0) return false;
  image_ = source.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  update();
  return true;
}

void PictureBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor back = palette().color(backgroundRole());
  painter.fillRect(rect(), back);
  // The image is stretched to the widget's rectangle, so after setLogicalSize the old picture
  // shows resized until the next drawing.
  if (!image_.isNull()) painter.drawImage(rect(), image_);
}

}  // namespace kx
