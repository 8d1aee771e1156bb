#include "app/fonts.h"

#include <QStringList>

namespace kx {

void installFontSubstitutes() {
  static const bool installed = [] {
    const QStringList sans{"Liberation Sans", "Arimo", "DejaVu Sans"};
    QFont::insertSubstitutions("Comic Sans MS", QStringList{"Comic Neue", "Comic Relief"} + sans);
    QFont::insertSubstitutions("MS Sans Serif", sans);
    QFont::insertSubstitutions("Tahoma", sans);
    QFont::insertSubstitutions("Arial", sans);
    // Sansation is a rounded geometric face; DejaVu Sans is the closer width.
    QFont::insertSubstitutions("Sansation", QStringList{"DejaVu Sans", "Liberation Sans"});
    return true;
  }();
  (void)installed;
}

QFont windowFont(const char* family, double points, bool bold) {
  QFont font{QString::fromLatin1(family)};
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

}  // namespace kx
