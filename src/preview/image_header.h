// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Module3: the pixel size of an image file read from its header alone. PNG,
// GIF and BMP are recognised by their signatures, JPEG by walking its markers
// to the first start-of-frame marker inside the first 64 KiB. Nothing is
// decoded. The result of the last read is kept in module-level state and read
// back through imagewidth() and imageheight(); single-threaded use only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

namespace kx::Module3 {

/// Bytes of the file that a read looks at; the rest of the buffer stays 0.
inline constexpr std::size_t kHeaderBufferSize = 65536;
/// The JPEG marker walk gives up at this index.
inline constexpr std::size_t kJpegScanLimit = 65525;

/// The kinds of image a header is recognised as, numbered as they always were.
enum class ImageKind : std::int32_t { Unknown = 0, Gif = 1, Jpeg = 2, Png = 3, Bmp = 4 };

/// What the header tells. Width and height are 0 whenever the kind is Unknown.
struct ImageHeader {
  std::int32_t width = 0;
  std::int32_t height = 0;
  ImageKind kind = ImageKind::Unknown;
};

using HeaderBuffer = std::array<std::uint8_t, kHeaderBufferSize>;

/// hi * 256 + lo: every two-byte field is formed with it.
std::int32_t bytepair(std::uint8_t lo, std::uint8_t hi);

/// Recognises the image in a zero-filled buffer that holds a file's first
/// bytes. Pure; reads no index at or above kHeaderBufferSize.
ImageHeader recogniseHeader(const HeaderBuffer& b);

/// Resets the state, then reads up to 65,536 bytes of `path` and recognises
/// them. "" reads nothing (0 x 0). A path that names no file in an existing
/// folder reads as an empty file (0 x 0). Any other failure to open or read
/// (a missing folder, no permission, a folder named as the file, an I/O error)
/// is returned as the errno value's error code, the state left at 0 x 0; a
/// read that went through returns no error.
[[nodiscard]] std::error_code readimageheader(const std::string& path);

/// The last read's width and height (0 before the first read).
std::int32_t imagewidth();
std::int32_t imageheight();
/// The last read's kind (see ImageHeader).
ImageKind imagekind();

}  // namespace kx::Module3
