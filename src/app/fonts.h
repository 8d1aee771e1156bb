// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Fonts the window names that Linux lacks are drawn with free fonts of similar
// metrics (Comic Neue, Liberation Sans, DejaVu Sans).

#include <QFont>

namespace kx {

/// Registers the substitutes once per process; later calls do nothing.
void installFontSubstitutes();

/// A font of the window: family as the layout names it, size in points.
QFont windowFont(const char* family, double points, bool bold = false);

}  // namespace kx
