#include "app/artwork.h"

#include <QGuiApplication>
#include <QString>

// Resources of a static library must be registered by hand: nothing references
// their object file, so the linker would drop the automatic registration.
static void registerArtwork() { Q_INIT_RESOURCE(kestrelix); }

namespace kx {

QPixmap artwork(const char* name) {
  static const bool registered = (registerArtwork(), true);
  (void)registered;
  const QString base = QStringLiteral(":/kestrelix/") + QString::fromLatin1(name);
  // At 1.25 or 1.5 the finer set scaled down still beats the plain one scaled up.
  const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  if (ratio > 1.0) {
    QPixmap fine(base + QStringLiteral("@2x.png"));
    if (!fine.isNull()) {
      fine.setDevicePixelRatio(2.0);
      return fine;
    }
  }
  return QPixmap(base + QStringLiteral(".png"));
}

}  // namespace kx
