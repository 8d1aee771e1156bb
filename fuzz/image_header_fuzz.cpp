// SPDX-License-Identifier: GPL-3.0-or-later
// Any file's first bytes: the header walk stays inside its buffer (ASan would
// see it otherwise) and an unrecognised file reports no size.
#include <algorithm>
#include <memory>
#include <cstdint>
#include <cstdlib>

#include "preview/image_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto buffer = std::make_unique<kx::Module3::HeaderBuffer>();
  buffer->fill(0);
  std::copy_n(data, std::min(size, buffer->size()), buffer->begin());
  const auto h = kx::Module3::recogniseHeader(*buffer);
  using Kind = kx::Module3::ImageKind;
  if (h.kind < Kind::Unknown || h.kind > Kind::Bmp) std::abort();
  if (h.kind == Kind::Unknown && (h.width != 0 || h.height != 0)) std::abort();
  if (h.width < 0 || h.width > 65535 || h.height < 0 || h.height > 65535) std::abort();
  return 0;
}
