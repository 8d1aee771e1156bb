// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview/image_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Stores the low 16 bits of v in big-endian order at b[at] and b[at+1]; b must already be long
// enough, because nothing grows it.
void put16be(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(v);
}
// Two big-endian halves: 1280 (0x00000500) at offset 16 gives the bytes 00 00 05 00.
void put32be(Bytes& b, std::size_t at, std::uint32_t v) {
  put16be(b, at, v >> 16);
  put16be(b, at + 2, v);
}
// Little-endian store for the BMP fields; a negative height arrives as its two's-complement bits.
void put32le(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void append(Bytes& b, std::initializer_list<std::uint8_t> more) { b.insert(b.end(), more); }

// Signature, IHDR length and name, width, height, depth 8, the colour type.
Bytes png(std::uint32_t width, std::uint32_t height, std::uint8_t colourType) {
  // The 33 bytes are 8 of signature, 4 of length, 4 of chunk name, 13 of IHDR data and 4 of CRC;
  // the CRC stays zero, and the rows still expect the size to be read.
  Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  b.resize(33, 0);
  put32be(b, 16, width);
  put32be(b, 20, height);
  b[24] = 8;
  b[25] = colourType;
  return b;
}

Bytes gif(std::uint16_t width, std::uint16_t height) {
  // GIF89a signature, then the logical screen width and height, each little-endian at bytes 6 to
  // 9, then a flags byte and two more bytes.
  Bytes b = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0xF0, 0, 0};
  b[6] = width & 0xFF;
  b[7] = width >> 8;
  b[8] = height & 0xFF;
  b[9] = height >> 8;
  return b;
}

// BITMAPFILEHEADER and the BITMAPINFOHEADER's width and height.
Bytes bmp(std::int32_t width, std::int32_t height) {
  // 54 bytes are the 14-byte file header plus the 40-byte info header; the 40 written at offset 14
  // is the info header's own size.
  Bytes b(54, 0);
  b[0] = 'B';
  b[1] = 'M';
  put32le(b, 14, 40);
  put32le(b, 18, static_cast<std::uint32_t>(width));
  put32le(b, 22, static_cast<std::uint32_t>(height));
  return b;
}

// A segment: FF, code, big-endian length (counting itself), payload.
void segment(Bytes& b, std::uint8_t code, const Bytes& payload) {
  append(b, {0xFF, code});
  // The length counts its own two bytes, so the 14-byte JFIF payload gets length 16.
  const auto length = static_cast<std::uint32_t>(payload.size() + 2);
  append(b, {static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
  b.insert(b.end(), payload.begin(), payload.end());
}

Bytes frame(std::uint16_t width, std::uint16_t height) {
  // Frame payload: precision 8, height then width big-endian, and three components of id, sampling
  // and table; 15 bytes, so the segment length is 17.
  return {8, static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
          static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width), 3,
          1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
}

Bytes jfif() { return {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}; }

// SOI, JFIF, a quantisation table, then the frame marker `sof`.
Bytes jpeg(std::uint8_t sof, std::uint16_t width, std::uint16_t height) {
  Bytes b = {0xFF, 0xD8};
  segment(b, 0xE0, jfif());
  segment(b, 0xDB, Bytes(65, 1));
  segment(b, sof, frame(width, height));
  append(b, {0xFF, 0xD9});
  return b;
}

// SOI, then an APP1 segment sized so that the frame marker's FF sits at
// index `sofAt`, then a 640 x 480 baseline frame marker.
Bytes jpegWithFrameMarkerAt(std::size_t sofAt) {
  Bytes b = {0xFF, 0xD8};
  // SOI, FF E1 and the two length bytes take 6 bytes, so a payload of sofAt - 6 puts the next FF
  // at sofAt; for 65524 the APP1 length is 65520.
  segment(b, 0xE1, Bytes(sofAt - 6, 0));
  segment(b, 0xC0, frame(640, 480));
  return b;
}

// A frame marker's bytes inside an Exif segment come before the real one.
Bytes jpegWithFrameBytesInMetadata() {
  // The Exif payload holds FF C0 00 11 and a 9999 x 7777 frame. A byte-by-byte search would report
  // that size, so the reader has to jump from segment to segment by their lengths to find the real
  // 320 x 240 one.
  Bytes exif = {'E', 'x', 'i', 'f', 0, 0, 0xFF, 0xC0, 0, 17};
  const Bytes decoy = frame(9999, 7777);
  exif.insert(exif.end(), decoy.begin(), decoy.end());
  Bytes b = {0xFF, 0xD8};
  segment(b, 0xE1, exif);
  segment(b, 0xC4, Bytes(30, 0));  // a Huffman table (C4) is no frame marker
  segment(b, 0xCC, Bytes(4, 0));   // nor is arithmetic conditioning (CC)
  segment(b, 0xC1, frame(320, 240));
  return b;
}

// Truncates to size bytes, to make headers that end before their fields.
Bytes cut(Bytes b, std::size_t size) {
  b.resize(size);
  return b;
}

// Writes the bytes in binary mode; stream failures are not checked here.
fs::path writeFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// One case: the file's bytes and the width, height and kind that readimageheader should leave
// behind.
struct Row {
  const char* name;
  Bytes bytes;
  std::int32_t width, height;
  kx::Module3::ImageKind kind;
};

using Kind = kx::Module3::ImageKind;

class ImageHeaderFile : public testing::TestWithParam<Row> {};

// readimageheader gives a falsy value on success, and the size and kind are then read back through
// separate accessors, so results live in Module3 state between calls.
TEST_P(ImageHeaderFile, GivesTheSizeItsHeaderHolds) {
  const Row& row = GetParam();
  const auto path = writeFile(kxtest::freshDir(row.name) / "image", row.bytes);
  EXPECT_FALSE(kx::Module3::readimageheader(path.string()));
  EXPECT_EQ(kx::Module3::imagewidth(), row.width);
  EXPECT_EQ(kx::Module3::imageheight(), row.height);
  EXPECT_EQ(kx::Module3::imagekind(), row.kind);
}

// Worked cases: 70000 keeps its low 16 bits, 70000 - 65536 = 4464; a BMP height of -480 reads as
// 65536 - 480 = 65056. A PNG cut to 20 bytes still holds the width at 16 to 19 but not the height,
// which reads 0. A BMP cut to its two signature bytes keeps Kind::Bmp with a zero size. The frame
// marker is found when it sits at 65524 and not when it sits at 65525.
INSTANTIATE_TEST_SUITE_P(
    Headers, ImageHeaderFile,
    testing::Values(
        Row{"png_truecolour", png(1280, 720, 2), 1280, 720, Kind::Png},
        Row{"png_rgba_colour_type_6", png(64, 48, 6), 64, 48, Kind::Png},
        Row{"png_palette", png(17, 5, 3), 17, 5, Kind::Png},
        Row{"png_colour_type_5_is_not_png", png(640, 480, 5), 0, 0, Kind::Unknown},
        Row{"png_over_65535_keeps_low_16_bits", png(70000, 2, 0), 70000 - 65536, 2, Kind::Png},
        Row{"gif_logical_screen", gif(320, 200), 320, 200, Kind::Gif},
        Row{"bmp_bottom_up", bmp(640, 480), 640, 480, Kind::Bmp},
        Row{"bmp_top_down_gives_low_16_bits_of_negative", bmp(640, -480), 640, 65056, Kind::Bmp},
        Row{"jpeg_baseline_c0", jpeg(0xC0, 1280, 720), 1280, 720, Kind::Jpeg},
        Row{"jpeg_progressive_c2", jpeg(0xC2, 800, 600), 800, 600, Kind::Jpeg},
        Row{"jpeg_lossless_c3_and_arithmetic_cf", jpeg(0xCF, 33, 44), 33, 44, Kind::Jpeg},
        Row{"jpeg_frame_bytes_in_metadata_jumped_over", jpegWithFrameBytesInMetadata(), 320, 240, Kind::Jpeg},
        Row{"jpeg_frame_marker_at_65524_found", jpegWithFrameMarkerAt(65524), 640, 480, Kind::Jpeg},
        Row{"jpeg_frame_marker_at_65525_not_found", jpegWithFrameMarkerAt(65525), 0, 0, Kind::Unknown},
        Row{"jpeg_frame_marker_behind_big_app_segment", jpegWithFrameMarkerAt(65539), 0, 0, Kind::Unknown},
        Row{"jpeg_without_frame_marker", cut(jpeg(0xC0, 8, 8), 90), 0, 0, Kind::Unknown},
        Row{"jpeg_start_of_image_not_at_byte_0", [] {
              // Three zero bytes come before SOI, and the JPEG is still recognised with its 16 x 9
              // size.
              Bytes b = {0, 0, 0};
              const Bytes j = jpeg(0xC0, 16, 9);
              b.insert(b.end(), j.begin(), j.end());
              return b;
            }(), 16, 9, Kind::Jpeg},
        Row{"short_png_gives_0_for_missing_height", cut(png(300, 200, 0), 20), 300, 0, Kind::Png},
        Row{"short_gif_gives_0_for_missing_height", cut(gif(300, 200), 8), 300, 0, Kind::Gif},
        Row{"two_byte_bmp_signature_only", cut(bmp(10, 10), 2), 0, 0, Kind::Bmp},
        Row{"empty_file", Bytes{}, 0, 0, Kind::Unknown},
        Row{"text_file", Bytes{'h', 'e', 'l', 'l', 'o'}, 0, 0, Kind::Unknown}),
    [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// Needs ffmpeg on PATH. It writes a real 1280 x 720 frame from the lavfi test source with the same
// -vframes 1 -f mjpeg form that the grab command uses.
TEST(ImageHeader, ReadsTheFrameFileTheGrabToolWrites) {
  const auto dir = kxtest::freshDir("ffmpeg_jpeg");
  const auto path = dir / "frame.jpg";
  const auto r = kxtest::runCommand({"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "lavfi",
                                     "-i", "testsrc=size=1280x720:duration=1", "-vframes", "1",
                                     "-f", "mjpeg", path.string()});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_FALSE(kx::Module3::readimageheader(path.string()));
  EXPECT_EQ(kx::Module3::imagewidth(), 1280);
  EXPECT_EQ(kx::Module3::imageheight(), 720);
  EXPECT_EQ(kx::Module3::imagekind(), Kind::Jpeg);
}

// A good read first sets the width to 10, so the zeros that follow prove that an empty path and a
// missing file reset the state instead of leaving it; both still return a falsy result.
TEST(ImageHeader, EmptyPathAndMissingFileReadAsNothingAndResetTheState) {
  const auto dir = kxtest::freshDir("missing");
  const auto good = writeFile(dir / "a.gif", gif(10, 20));
  EXPECT_FALSE(kx::Module3::readimageheader(good.string()));
  ASSERT_EQ(kx::Module3::imagewidth(), 10);

  EXPECT_FALSE(kx::Module3::readimageheader(""));
  EXPECT_EQ(kx::Module3::imagewidth(), 0);
  EXPECT_EQ(kx::Module3::imageheight(), 0);

  EXPECT_FALSE(kx::Module3::readimageheader(good.string()));
  EXPECT_FALSE(kx::Module3::readimageheader((dir / "no-such-file.jpg").string()));
  EXPECT_EQ(kx::Module3::imagewidth(), 0);
  EXPECT_EQ(kx::Module3::imageheight(), 0);
  EXPECT_EQ(kx::Module3::imagekind(), Kind::Unknown);
}

// Unlike a missing file, these open failures come back as std::errc values. A good read before
// each row shows that the state is still cleared to 0 and Unknown.
TEST(ImageHeader, OtherOpenAndReadFailuresReachTheCaller) {
  const auto dir = kxtest::freshDir("failures");
  const auto good = writeFile(dir / "a.gif", gif(10, 20));
  const struct {
    const char* name;
    fs::path path;
    std::errc error;
  } rows[] = {
      {"folder that does not exist", dir / "no-folder" / "frame.jpg", std::errc::no_such_file_or_directory},
      {"a folder named as the file", dir, std::errc::is_a_directory},
      {"a file used as a folder", good / "frame.jpg", std::errc::not_a_directory},
  };
  for (const auto& row : rows) {
    EXPECT_FALSE(kx::Module3::readimageheader(good.string()));
    EXPECT_EQ(kx::Module3::readimageheader(row.path.string()), row.error) << row.name;
    EXPECT_EQ(kx::Module3::imagewidth(), 0) << row.name;
    EXPECT_EQ(kx::Module3::imagekind(), Kind::Unknown) << row.name;
  }
}

TEST(ImageHeader, BytePairPutsTheHighByteFirst) {
  // The second argument is the high byte: bytepair(0x00, 0x05) is 0x05 * 256 + 0x00 = 1280.
  EXPECT_EQ(kx::Module3::bytepair(0x00, 0x05), 1280);
  EXPECT_EQ(kx::Module3::bytepair(0xFF, 0xFF), 65535);
}

}  // namespace
