// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's pictures, compiled into the program from assets/ (kestrelix.qrc).
// Each comes in two sets: name.png for ordinary displays and name@2x.png, drawn
// at twice the pixels, for displays at a scale factor above 1.

#include <QImage>
#include <QPixmap>

#include <future>

namespace kx {

/// The picture `name` (file name without ".png" under assets/) for the
/// application's device pixel ratio: on a scaled display the @2x set, with
/// the pixmap's device pixel ratio set to 2 so that it keeps its size in the
/// window's units. Null when the program was built without it.
QPixmap artwork(const char* name);

/// Starts decoding the picture `name` on a thread of its own and returns at
/// once; get() waits for the image, converted for fast drawing. For a large
/// picture that need not be ready before the window is built.
std::shared_future<QImage> decodeArtwork(const char* name);

}  // namespace kx
