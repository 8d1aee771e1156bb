// SPDX-License-Identifier: GPL-3.0-or-later
#include "mediatool/frame_jpeg.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <memory>

namespace kx::media {
namespace {

// Deleter that lets a unique_ptr release a frame, since av_frame_free takes the pointer's address
// and nulls it.
struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using Frame = std::unique_ptr<AVFrame, FrameFree>;

struct CodecFree {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};

struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// JPEG's own pixel format: 4:2:0 at full range, which FFmpeg's mjpeg encoder takes.
constexpr AVPixelFormat kJpegFormat = AV_PIX_FMT_YUVJ420P;

// Returns null on any failure; when the buffer allocation fails, the unique_ptr frees the
// half-made frame.
Frame newPicture(int width, int height) {
  Frame frame(av_frame_alloc());
  if (!frame) return nullptr;
  frame->format = kJpegFormat;
  frame->width = width;
  frame->height = height;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
  return frame;
}

// Converts any source format and size to the JPEG format in one pass. The scaler is made and freed
// on each call.
Frame scaled(const AVFrame& source, int width, int height) {
  Frame out = newPicture(width, height);
  if (!out) return nullptr;
  SwsContext* scaler = sws_getContext(source.width, source.height, static_cast<AVPixelFormat>(source.format), width,
                                      height, kJpegFormat, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!scaler) return nullptr;
  sws_scale(scaler, source.data, source.linesize, 0, source.height, out->data, out->linesize);
  sws_freeContext(scaler);
  return out;
}

// One plane turned a quarter clockwise (or back), or half a turn.
void turnPlane(const std::uint8_t* from, int fromStride, int fromWidth, int fromHeight, std::uint8_t* to,
               int toStride, int rotation) {
  // Each source pixel (x, y) is written at (tx, ty). Take a 4x2 plane turned 90: (0,0) goes to tx
  // = 2-1-0 = 1, ty = 0, the top right of the 2-wide result. At 270 it goes to (0, 3), the bottom
  // left. Any other rotation is taken as a half turn.
  for (int y = 0; y < fromHeight; ++y) {
    // Strides may be wider than the row. The offset is computed in ptrdiff_t so that a large
    // picture does not overflow int.
    const std::uint8_t* row = from + static_cast<std::ptrdiff_t>(y) * fromStride;
    for (int x = 0; x < fromWidth; ++x) {
      int tx = x, ty = y;
      if (rotation == 90) tx = fromHeight - 1 - y, ty = x;
      else if (rotation == 270) tx = y, ty = fromWidth - 1 - x;
      else tx = fromWidth - 1 - x, ty = fromHeight - 1 - y;
      to[static_cast<std::ptrdiff_t>(ty) * toStride + tx] = row[x];
    }
  }
}

Frame turned(const AVFrame& source, int rotation) {
  const bool quarter = rotation == 90 || rotation == 270;
  Frame out = newPicture(quarter ? source.height : source.width, quarter ? source.width : source.height);
  if (!out) return nullptr;
  for (int plane = 0; plane < 3; ++plane) {
    // The two chroma planes of 4:2:0 are half size, rounded up: a 5x3 picture has 3x2 chroma. This
    // needs a three-plane source in kJpegFormat, which is what scaled() returns.
    const int width = plane == 0 ? source.width : (source.width + 1) / 2;
    const int height = plane == 0 ? source.height : (source.height + 1) / 2;
    turnPlane(source.data[plane], source.linesize[plane], width, height, out->data[plane], out->linesize[plane],
              rotation);
  }
  return out;
}

}  // namespace

std::optional<std::string> encodeJpeg(const AVFrame& frame, const JpegShape& shape) {
  if (frame.width < 1 || frame.height < 1) return std::nullopt;
  const bool quarter = shape.rotation == 90 || shape.rotation == 270;
  // The size as shown, then fitted to the box.
  int shownWidth = quarter ? frame.height : frame.width;
  int shownHeight = quarter ? frame.width : frame.height;
  // Only shrinks: a picture already inside the box keeps its size.
  if (shape.fitWidth > 0 && shape.fitHeight > 0 &&
      (shownWidth > shape.fitWidth || shownHeight > shape.fitHeight)) {
    const double factor = std::min(static_cast<double>(shape.fitWidth) / shownWidth,
                                   static_cast<double>(shape.fitHeight) / shownHeight);
    // Neither side drops below 2 pixels.
    shownWidth = std::max(2, static_cast<int>(std::lround(shownWidth * factor)));
    shownHeight = std::max(2, static_cast<int>(std::lround(shownHeight * factor)));
  }
  // Scaling always runs, even without resizing, because it also converts the format. It takes the
  // unturned size (480x270 above) and comes before the turn, so the turn works on the smaller
  // picture.
  Frame picture = scaled(frame, quarter ? shownHeight : shownWidth, quarter ? shownWidth : shownHeight);
  // A failed turn leaves picture null, and the next line catches it.
  if (picture && shape.rotation != 0) picture = turned(*picture, shape.rotation);
  if (!picture) return std::nullopt;

  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  if (!codec) return std::nullopt;
  std::unique_ptr<AVCodecContext, CodecFree> encoder(avcodec_alloc_context3(codec));
  if (!encoder) return std::nullopt;
  encoder->width = picture->width;
  encoder->height = picture->height;
  encoder->pix_fmt = kJpegFormat;
  encoder->time_base = AVRational{1, 25};
  encoder->flags |= AV_CODEC_FLAG_QSCALE;
  // A fixed quantiser, as -q:v gives it: 0 becomes 1 and 50 becomes 31.
  encoder->global_quality = FF_QP2LAMBDA * std::clamp(shape.quantiser, 1, 31);
  if (avcodec_open2(encoder.get(), codec, nullptr) < 0) return std::nullopt;
  // The frame carries the same quality, which the encoder reads per picture in fixed-quantiser
  // mode.
  picture->quality = encoder->global_quality;
  picture->pts = 0;
  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  if (!packet || avcodec_send_frame(encoder.get(), picture.get()) < 0 ||
      avcodec_receive_packet(encoder.get(), packet.get()) < 0)
    return std::nullopt;
  // The bytes are copied out before the packet is freed.
  return std::string(reinterpret_cast<const char*>(packet->data), static_cast<std::size_t>(packet->size));
}

}  // namespace kx::media
