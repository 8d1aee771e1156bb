// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/artwork.h"

#include <QFile>
#include <QGuiApplication>
#include <QString>

// Resources of a static library must be registered by hand: nothing references
// their object file, so the linker would drop the automatic registration.
static void registerArtwork() { Q_INIT_RESOURCE(kestrelix); }

namespace kx {

namespace {

struct ArtworkFile {
  QString path;
  qreal ratio;
};

ArtworkFile artworkFile(const char* name) {
  static const bool registered = (registerArtwork(), true);
  (void)registered;
  const QString base = QStringLiteral(":/kestrelix/") + QString::fromLatin1(name);
  // At 1.25 or 1.5 the finer set scaled down still beats the plain one scaled up.
  const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  if (ratio > 1.0) {
    const QString fine = base + QStringLiteral("@2x.png");
    if (QFile::exists(fine)) return {fine, 2.0};
  }
  return {base + QStringLiteral(".png"), 1.0};
}

}  // namespace

QPixmap artwork(const char* name) {
  const ArtworkFile file = artworkFile(name);
  QPixmap picture(file.path);
  picture.setDevicePixelRatio(file.ratio);
  return picture;
}

std::shared_future<QImage> decodeArtwork(const char* name) {
  // The path is chosen here: the resources are registered, and the display's
  // ratio read, on the caller's thread.
  return std::async(std::launch::async, [file = artworkFile(name)] {
    QImage image(file.path);
    // The format the window's backing store blends fastest; what a QPixmap
    // would convert it to on its first drawing.
    if (!image.isNull()) image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(file.ratio);
    return image;
  }).share();
}

}  // namespace kx
