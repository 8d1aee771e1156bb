#pragma once
// The window's pictures, compiled into the program from assets/ (kestrelix.qrc).

#include <QImage>
#include <QPixmap>

#include <future>

namespace kx {

/// The picture `name` (file name without ".png" under assets/); null when the
/// program was built without it.
QPixmap artwork(const char* name);

/// Starts decoding the picture `name` on a thread of its own and returns at
/// once; get() waits for the image, converted for fast drawing. For a large
/// picture that need not be ready before the window is built.
std::shared_future<QImage> decodeArtwork(const char* name);

}  // namespace kx
