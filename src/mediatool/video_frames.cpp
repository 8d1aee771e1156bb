// SPDX-License-Identifier: GPL-3.0-or-later
#include "mediatool/video_frames.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <cmath>

namespace kx::media {
namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

std::string errorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// FFmpeg's own reading of a display matrix: the clockwise turn a player
// applies, to the nearest quarter.
int rotationOf(const AVStream& stream) {
  const std::uint8_t* matrix = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
  if (!matrix) return 0;
  double theta = -av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
  if (std::isnan(theta)) return 0;
  theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
  const int quarter = static_cast<int>(std::lround(theta / 90)) % 4;
  return quarter * 90;
}

std::int64_t packetTime(const AVPacket& packet) {
  return packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
}

}  // namespace

void AvFrameFree::operator()(AVFrame* frame) const { av_frame_free(&frame); }

std::unique_ptr<VideoFrames> VideoFrames::open(const std::string& path, std::string& error) {
  // Quiet: the tool says in its own words what went wrong.
  av_log_set_level(AV_LOG_QUIET);
  std::unique_ptr<VideoFrames> video(new VideoFrames);
  struct stat before {};
  if (stat(path.c_str(), &before) != 0) {
    error = errorText(AVERROR(errno));
    return nullptr;
  }
  int code = avformat_open_input(&video->format_, path.c_str(), nullptr, nullptr);
  if (code < 0) {
    error = errorText(code);
    return nullptr;
  }
  // A file replaced while it was being opened is not the one we believe we hold.
  struct stat after {};
  if (stat(path.c_str(), &after) != 0 || !sameFile(before, after)) {
    error = "the file changed while it was opened";
    return nullptr;
  }
  video->identity_ = after;
  if ((code = avformat_find_stream_info(video->format_, nullptr)) < 0) {
    error = errorText(code);
    return nullptr;
  }
  const AVCodec* codec = nullptr;
  video->stream_ = av_find_best_stream(video->format_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (video->stream_ < 0 || !codec) {
    error = "no video stream";
    return nullptr;
  }
  const AVStream* stream = video->format_->streams[video->stream_];
  video->decoder_ = avcodec_alloc_context3(codec);
  if (!video->decoder_ || avcodec_parameters_to_context(video->decoder_, stream->codecpar) < 0) {
    error = "no decoder";
    return nullptr;
  }
  // Two frames decoded at once: a grab on a busy machine gets two shares of
  // the processor, as FFmpeg's own grab does. The pixels are the same.
  video->decoder_->thread_count = 2;
  video->decoder_->thread_type = FF_THREAD_FRAME;
  video->decoder_->pkt_timebase = stream->time_base;
  if ((code = avcodec_open2(video->decoder_, codec, nullptr)) < 0) {
    error = errorText(code);
    return nullptr;
  }
  video->packet_ = av_packet_alloc();
  video->held_ = av_packet_alloc();
  if (!video->packet_ || !video->held_) {
    error = errorText(AVERROR(ENOMEM));
    return nullptr;
  }
  video->rotation_ = rotationOf(*stream);
  // MPEG-TS and MPEG-PS: timestamps may jump, and no index tells where a
  // keyframe lies.
  const int flags = video->format_->iformat->flags;
  video->indexed_ = !(flags & AVFMT_TS_DISCONT) || (flags & AVFMT_NO_BYTE_SEEK);
  video->startUs_ = video->format_->start_time != AV_NOPTS_VALUE ? video->format_->start_time : 0;
  return video;
}

VideoFrames::~VideoFrames() {
  av_packet_free(&packet_);
  av_packet_free(&held_);
  avcodec_free_context(&decoder_);
  avformat_close_input(&format_);
}

bool VideoFrames::stillNames(const std::string& path) const {
  struct stat now {};
  return stat(path.c_str(), &now) == 0 && sameFile(now, identity_);
}

std::int64_t VideoFrames::streamTime(std::int64_t second) const {
  return av_rescale_q(second * AV_TIME_BASE + startUs_, AV_TIME_BASE_Q, format_->streams[stream_]->time_base);
}

std::int64_t VideoFrames::frameTime(const AVFrame& frame) const {
  return frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : frame.pts;
}

void VideoFrames::noteKeyframe(std::int64_t time) {
  if (time == AV_NOPTS_VALUE) return;
  if (lastKeyframe_ != INT64_MIN && time > lastKeyframe_) keyframeGap_ = std::max(keyframeGap_, time - lastKeyframe_);
  lastKeyframe_ = time;
}

bool VideoFrames::seekToKeyframe(std::int64_t target, const Abandon& abandon) {
  soughtFor_ = target;
  const AVRational base = format_->streams[stream_]->time_base;
  const std::int64_t oneSecond = av_rescale_q(AV_TIME_BASE, AV_TIME_BASE_Q, base);
  const std::int64_t start = av_rescale_q(startUs_, AV_TIME_BASE_Q, base);
  std::int64_t margin = 0;
  for (;;) {
    avcodec_flush_buffers(decoder_);
    av_packet_unref(held_);
    heldValid_ = false;
    flushed_ = false;
    decodedUpTo_.reset();
    lastKeyframe_ = INT64_MIN;
    const bool fromStart = target - margin <= start;
    const std::int64_t at = av_rescale_q(fromStart ? start : target - margin, base, AV_TIME_BASE_Q);
    // As FFmpeg's own seek: the last keyframe at or before, where an index
    // says. A stream without one is read from its first byte for its start:
    // a seek by time lands a little after it.
    const bool byBytes = fromStart && !indexed_;
    const int sought = byBytes ? avformat_seek_file(format_, -1, INT64_MIN, 0, 0, AVSEEK_FLAG_BYTE)
                               : avformat_seek_file(format_, -1, INT64_MIN, at, at, 0);
    if (sought < 0 && !fromStart) {
      margin = std::max(2 * margin, oneSecond);
      continue;
    }
    while (av_read_frame(format_, held_) >= 0) {
      if (abandon && abandon()) {
        av_packet_unref(held_);
        return false;
      }
      // What lies before the first keyframe cannot be decoded.
      if (held_->stream_index != stream_ || !(held_->flags & AV_PKT_FLAG_KEY)) {
        av_packet_unref(held_);
        continue;
      }
      const std::int64_t time = packetTime(*held_);
      if (fromStart || time == AV_NOPTS_VALUE || time <= target) {
        heldValid_ = true;
        noteKeyframe(time);
        return true;
      }
      av_packet_unref(held_);
      break;
    }
    if (fromStart) return false;  // no keyframe in the whole file
    // Landed past the second (or past the last keyframe): start earlier, by
    // more than the widest keyframe distance seen so far.
    margin = std::max({2 * margin, keyframeGap_ + oneSecond / 2, oneSecond});
  }
}

FramePtr VideoFrames::nextFrame(const Abandon& abandon, std::int64_t skipBefore) {
  FramePtr frame(av_frame_alloc());
  if (!frame) return nullptr;
  for (;;) {
    const int got = avcodec_receive_frame(decoder_, frame.get());
    if (got == 0) return frame;
    if (got != AVERROR(EAGAIN) || flushed_) return nullptr;
    if (abandon && abandon()) return nullptr;
    AVPacket* packet = packet_;
    if (heldValid_) {
      packet = held_;
      heldValid_ = false;
    } else if (av_read_frame(format_, packet_) < 0) {
      avcodec_send_packet(decoder_, nullptr);  // the end: let the decoder give what it holds
      flushed_ = true;
      continue;
    } else if (packet_->stream_index != stream_) {
      av_packet_unref(packet_);
      continue;
    }
    const std::int64_t time = packetTime(*packet);
    if (packet->flags & AV_PKT_FLAG_KEY) noteKeyframe(time);
    // A frame no other frame refers to changes nothing but itself: left out
    // while it lies well before the frame wanted. The loop filter stays on.
    decoder_->skip_frame = time != AV_NOPTS_VALUE && time < skipBefore ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
    avcodec_send_packet(decoder_, packet);  // a damaged packet is skipped, as FFmpeg does
    av_packet_unref(packet);
  }
}

bool VideoFrames::reachesByDecodingOn(std::int64_t second) const {
  const std::int64_t target = streamTime(second);
  const std::int64_t oneSecond = av_rescale_q(AV_TIME_BASE, AV_TIME_BASE_Q, format_->streams[stream_]->time_base);
  return decodedUpTo_ && !flushed_ && *decodedUpTo_ < target &&
         target - *decodedUpTo_ <= std::max(keyframeGap_, 2 * oneSecond);
}

FramePtr VideoFrames::exactFrame(std::int64_t second, PastEnd pastEnd, const Abandon& abandon) {
  const std::int64_t target = streamTime(second);
  const AVRational base = format_->streams[stream_]->time_base;
  const std::int64_t oneSecond = av_rescale_q(AV_TIME_BASE, AV_TIME_BASE_Q, base);
  // Close ahead of where decoding stands, or on from the keyframe just shown
  // for this very second: decode on instead of seeking.
  const bool decodeOn = reachesByDecodingOn(second) ||
                        (decodedUpTo_ && !flushed_ && *decodedUpTo_ < target && target == soughtFor_);
  if (!decodeOn && !seekToKeyframe(target, abandon)) return nullptr;
  // Every frame of the last second before the target (or before the end, for
  // a target past it) is decoded in full, so the last frame is there too.
  std::int64_t fullFrom = target;
  if (format_->duration != AV_NOPTS_VALUE)
    fullFrom = std::min(fullFrom, av_rescale_q(startUs_ + format_->duration, AV_TIME_BASE_Q, base));
  fullFrom -= oneSecond;
  FramePtr last;
  while (FramePtr frame = nextFrame(abandon, fullFrom)) {
    const std::int64_t time = frameTime(*frame);
    decodedUpTo_ = time;
    if (time == AV_NOPTS_VALUE || time >= target) return frame;
    last = std::move(frame);
  }
  decodedUpTo_.reset();
  if (abandon && abandon()) return nullptr;
  return pastEnd == PastEnd::LastFrame ? std::move(last) : nullptr;
}

FramePtr VideoFrames::keyframeBefore(std::int64_t second, const Abandon& abandon) {
  if (!seekToKeyframe(streamTime(second), abandon)) return nullptr;
  FramePtr frame = nextFrame(abandon, INT64_MIN);
  if (frame) decodedUpTo_ = frameTime(*frame);
  return frame;
}

std::string rawPicture(const AVFrame& frame) {
  const auto format = static_cast<AVPixelFormat>(frame.format);
  const int size = av_image_get_buffer_size(format, frame.width, frame.height, 1);
  if (size <= 0) return {};
  std::string bytes(static_cast<std::size_t>(size), '\0');
  av_image_copy_to_buffer(reinterpret_cast<std::uint8_t*>(bytes.data()), size, frame.data, frame.linesize, format,
                          frame.width, frame.height, 1);
  return bytes;
}

}  // namespace kx::media
