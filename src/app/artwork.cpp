#include "app/artwork.h"

#include <QString>

// Resources of a static library must be registered by hand: nothing references
// their object file, so the linker would drop the automatic registration.
static void registerArtwork() { Q_INIT_RESOURCE(kestrelix); }

namespace kx {

QPixmap artwork(const char* name) {
  static const bool registered = (registerArtwork(), true);
  (void)registered;
  return QPixmap(QStringLiteral(":/kestrelix/") + QString::fromLatin1(name) + QStringLiteral(".png"));
}

}  // namespace kx
