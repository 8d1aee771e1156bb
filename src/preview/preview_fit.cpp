// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview/preview_fit.h"

#include <cmath>

namespace kx {
namespace {

// Halves to even under the default rounding mode.
double roundHalfEven(double value) { return std::nearbyint(value); }

}  // namespace

SurfaceSize fitPreview(SurfaceSize buffer, std::int32_t W, std::int32_t H) {
  double bw = buffer.width;
  double bh = roundHalfEven(buffer.height);
  if (bw == 0) bw = 1;
  if (bh == 0) bh = 1;
  // With a 240 x 200 buffer, 1920 x 1080 keeps width 240 and takes height round(1080 x 240/1920) =
  // 135, while 720 x 1280 keeps height 200 and takes width 720 x 200/1280 = 112.5.
  if (W != 0 && H != 0) {
    if (W > H) {
      bh = roundHalfEven(H * (bw / W));
    } else if (W < H) {
      bw = W * (bh / H);
    } else if (bw > W) {
      bw = W;
      bh = H;
    } else if (bw < W) {
      bh = roundHalfEven(bw);
    }
  }
  return {bw, bh};
}

SurfaceSize timeBarRedrawSize(SurfaceSize previewArea) {
  double w = previewArea.width;
  double h = roundHalfEven(previewArea.height);
  if (w == 0) w = 1;
  if (h == 0) h = 1;
  return {w, h};
}

}  // namespace kx
