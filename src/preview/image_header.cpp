// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview/image_header.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

#include "common/unique_fd.h"

namespace kx::Module3 {
namespace {

ImageHeader lastRead;  // the module's state, replaced by every read

bool isStartOfFrame(std::uint8_t t) {
  // 0xC4 (Huffman table), 0xC8 (reserved) and 0xCC (arithmetic coding) are not.
  return t >= 0xC0 && t <= 0xCF && t != 0xC4 && t != 0xC8 && t != 0xCC;
}

ImageHeader walkJpegMarkers(const HeaderBuffer& b) {
  ImageHeader none;
  std::size_t i = 0;
  // Start of image: FF D8 followed by the FF that opens the next marker.
  while (!(b[i] == 0xFF && b[i + 1] == 0xD8 && b[i + 2] == 0xFF)) {
    if (++i >= kJpegScanLimit) break;
  }
  std::size_t p = i + 2;
  if (p >= kJpegScanLimit) return none;
  for (;;) {
    while (!(b[p] == 0xFF && b[p + 1] != 0xFF)) {
      if (++p >= kJpegScanLimit) return none;
    }
    ++p;  // the marker code
    if (isStartOfFrame(b[p])) {
      return ImageHeader{bytepair(b[p + 7], b[p + 6]), bytepair(b[p + 5], b[p + 4]), ImageKind::Jpeg};
    }
    // The segment length counts itself, so this lands on the segment's last
    // byte; the search above moves on from there.
    p += static_cast<std::size_t>(bytepair(b[p + 2], b[p + 1]));
    if (p >= kJpegScanLimit) return none;
  }
}

std::error_code errnoCode(int error) { return std::error_code(error, std::generic_category()); }

// Reads the first bytes of `path` into `b`; `read` false when the path names
// no file in a folder that exists (read as an empty file).
std::error_code readFirstBytes(const std::string& path, HeaderBuffer& b, bool& read) {
  read = false;
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    const int error = errno;
    if (error == ENOENT) {
      std::error_code ec;
      const auto folder = std::filesystem::absolute(path, ec).parent_path();
      if (!ec && std::filesystem::is_directory(folder, ec)) return {};
    }
    return errnoCode(error);
  }
  std::size_t filled = 0;
  while (filled < b.size()) {
    const ssize_t n = ::read(fd.get(), b.data() + filled, b.size() - filled);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errnoCode(errno);
    }
    filled += static_cast<std::size_t>(n);
  }
  read = true;
  return {};
}

}  // namespace

std::int32_t bytepair(std::uint8_t lo, std::uint8_t hi) {
  return static_cast<std::int32_t>(hi) * 256 + lo;
}

ImageHeader recogniseHeader(const HeaderBuffer& b) {
  ImageHeader h;
  if (b[0] == 0x89 && b[1] == 0x50 && b[2] == 0x4E) {
    h.kind = ImageKind::Png;
    switch (b[25]) {  // colour type
      case 0: case 2: case 3: case 4: case 6:
        // Low halves of the big-endian 32-bit width and height.
        h.width = bytepair(b[19], b[18]);
        h.height = bytepair(b[23], b[22]);
        break;
      default:
        h.kind = ImageKind::Unknown;
    }
  }
  if (b[0] == 0x47 && b[1] == 0x49 && b[2] == 0x46) {
    h = ImageHeader{bytepair(b[6], b[7]), bytepair(b[8], b[9]), ImageKind::Gif};
  }
  if (b[0] == 0x42 && b[1] == 0x4D) {
    // Low halves of the little-endian 32-bit fields; a top-down bitmap's
    // negative height comes out as its low 16 bits (-480 -> 65,056).
    h = ImageHeader{bytepair(b[18], b[19]), bytepair(b[22], b[23]), ImageKind::Bmp};
  }
  if (h.kind == ImageKind::Unknown) h = walkJpegMarkers(b);
  return h;
}

std::error_code readimageheader(const std::string& path) {
  lastRead = ImageHeader{};
  if (path.empty()) return {};
  auto buffer = std::make_unique<HeaderBuffer>();  // zero-filled
  bool read = false;
  if (const std::error_code error = readFirstBytes(path, *buffer, read); error || !read) return error;
  lastRead = recogniseHeader(*buffer);
  return {};
}

std::int32_t imagewidth() { return lastRead.width; }
std::int32_t imageheight() { return lastRead.height; }
ImageKind imagekind() { return lastRead.kind; }

}  // namespace kx::Module3
