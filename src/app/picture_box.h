// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A drawing surface with a back buffer and a real-valued size: the preview
// area, the frame buffer and the base preview are all PictureBoxes. The widget
// keeps its top-left corner; its pixel size is the logical size rounded.

#include <QImage>
#include <QWidget>

namespace kx {

class PictureBox : public QWidget {
  Q_OBJECT
 public:
  explicit PictureBox(QWidget* parent = nullptr);

  /// Sets the logical size (a 720 x 1280 frame fits as 112.5 x 200); the
  /// drawn image is kept and shown stretched until the next drawing.
  void setLogicalSize(double width, double height);
  double logicalWidth() const { return width_; }
  double logicalHeight() const { return height_; }

  /// Forgets every drawing; the surface shows its back colour.
  void clear();

  /// Loads an image file as the surface's picture; the surface takes the
  /// image's native size. False (and nothing changed) if it cannot be loaded.
  bool loadPicture(const QString& path);

  /// Sets a picture; the surface takes its size.
  void setPicture(const QImage& picture);

  /// Draws the whole source image, smoothly stretched, over the whole surface
  /// at its current (rounded) size; the result becomes the drawn image.
  /// False when there is nothing to draw or the surface has no area.
  bool drawStretched(const QImage& source);

  /// What the surface shows now (null when cleared).
  const QImage& drawnImage() const { return image_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double width_ = 0;
  double height_ = 0;
  QImage image_;
};

}  // namespace kx
