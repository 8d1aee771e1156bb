#pragma once
// The window's pictures, compiled into the program from assets/ (kestrelix.qrc).

#include <QPixmap>

namespace kx {

/// The picture `name` (file name without ".png" under assets/); null when the
/// program was built without it.
QPixmap artwork(const char* name);

}  // namespace kx
