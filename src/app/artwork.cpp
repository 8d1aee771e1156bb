#include "app/artwork.h"

#include <QString>

// Resources of a static library must be registered by hand: nothing references
// their object file, so the linker would drop the automatic registration.
static void registerArtwork() { Q_INIT_RESOURCE(kestrelix); }

namespace kx {

namespace {

QString artworkPath(const char* name) {
  static const bool registered = (registerArtwork(), true);
  (void)registered;
  return QStringLiteral(":/kestrelix/") + QString::fromLatin1(name) + QStringLiteral(".png");
}

}  // namespace

QPixmap artwork(const char* name) { return QPixmap(artworkPath(name)); }

std::shared_future<QImage> decodeArtwork(const char* name) {
  // The path is made here: the resources are registered on the caller's thread.
  return std::async(std::launch::async, [path = artworkPath(name)] {
    QImage image(path);
    // The format the window's backing store blends fastest; what a QPixmap
    // would convert it to on its first drawing.
    if (!image.isNull()) image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return image;
  }).share();
}

}  // namespace kx
