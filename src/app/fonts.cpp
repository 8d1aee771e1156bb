// SPDX-License-Identifier: GPL-3.0-or-later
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
    // Sansation is a narrow geometric face: Liberation Sans keeps the captions
    // within their labels, DejaVu Sans would wrap them.
    QFont::insertSubstitutions("Sansation", sans);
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
