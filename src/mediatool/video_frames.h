// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One video file held open for picking frames at whole seconds, with
// libavformat and libavcodec. A second T means the first frame whose time,
// counted from the container's start time, is at or after T: what FFmpeg's
// own exact seek (`-ss T` before `-i`) shows. Containers without an index
// (MPEG-TS, MPEG-PS) seek to roughly the right byte and land inside a group
// of pictures, whose frames cannot be decoded before the next keyframe; the
// reader then seeks earlier until the keyframe it reads lies at or before T,
// learning how far apart the keyframes lie as it goes.

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace kx::media {

struct AvFrameFree {
  void operator()(AVFrame* frame) const;
};
using FramePtr = std::unique_ptr<AVFrame, AvFrameFree>;

/// Asked between packets: true when the caller no longer wants the frame.
using Abandon = std::function<bool()>;

/// What a second past the video's last frame gives.
enum class PastEnd {
  NoFrame,    // nothing, as FFmpeg's own grab gives
  LastFrame,  // the last frame (the time bar's end)
};

class VideoFrames {
 public:
  /// Opens `path` and its best video stream's decoder (two frame threads).
  /// nullptr, with `error` set to FFmpeg's reason, when it cannot.
  static std::unique_ptr<VideoFrames> open(const std::string& path, std::string& error);
  ~VideoFrames();
  VideoFrames(const VideoFrames&) = delete;
  VideoFrames& operator=(const VideoFrames&) = delete;

  /// The frame at `second` (see the top of this file); nullptr when there is
  /// none, or when `abandon` said so.
  FramePtr exactFrame(std::int64_t second, PastEnd pastEnd, const Abandon& abandon = {});

  /// The keyframe at or before `second` (the video's first picture when
  /// `second` lies before it); nullptr when there is none or abandoned.
  FramePtr keyframeBefore(std::int64_t second, const Abandon& abandon = {});

  /// True when the frame at `second` lies a little ahead of where decoding
  /// stands (a step forward): exactFrame decodes on to it without a seek.
  bool reachesByDecodingOn(std::int64_t second) const;

  /// The picture's clockwise turn for display: 0, 90, 180 or 270 degrees.
  int displayRotation() const { return rotation_; }

  /// True while `path` still names the file that was opened (the same file,
  /// not changed since): a file replaced on disk is opened afresh.
  bool stillNames(const std::string& path) const;

 private:
  VideoFrames() = default;
  /// The target time in the stream's time base.
  std::int64_t streamTime(std::int64_t second) const;
  /// Seeks so that the next packet read is a keyframe at or before `target`
  /// (or the first keyframe of the video). False on abandon or read failure.
  bool seekToKeyframe(std::int64_t target, const Abandon& abandon);
  /// The next decoded frame (nullptr at the end of the stream or on abandon).
  /// `skipBefore`: frames that no other frame needs are not decoded while
  /// their packets' time lies before it.
  FramePtr nextFrame(const Abandon& abandon, std::int64_t skipBefore);
  std::int64_t frameTime(const AVFrame& frame) const;
  void noteKeyframe(std::int64_t time);

  AVFormatContext* format_ = nullptr;
  AVCodecContext* decoder_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVPacket* held_ = nullptr;  // a packet read ahead during the seek, fed first
  bool heldValid_ = false;
  int stream_ = -1;
  int rotation_ = 0;
  bool indexed_ = true;                // seeks by time land on a keyframe
  std::int64_t startUs_ = 0;           // the container's start time
  std::int64_t keyframeGap_ = 0;       // widest keyframe distance seen, stream time base
  std::int64_t lastKeyframe_ = INT64_MIN;
  bool flushed_ = false;               // the decoder has been told the stream ended
  // Where decoding stands, so that a later second close ahead decodes on
  // instead of seeking again.
  std::optional<std::int64_t> decodedUpTo_;
  std::int64_t soughtFor_ = INT64_MIN;  // the target of the last seek
  struct stat identity_ {};
};

/// The frame's picture as one block, planes one after another without
/// padding (what FFmpeg's rawvideo output writes): for comparing pixels.
std::string rawPicture(const AVFrame& frame);

}  // namespace kx::media
