// SPDX-License-Identifier: GPL-3.0-or-later
#include "mediatool/window_grab.h"

#include <sys/stat.h>
#include <unistd.h>

#include "common/text.h"
#include "mediatool/ffmpeg_plan.h"
#include "mediatool/frame_file.h"
#include "mediatool/frame_jpeg.h"
#include "mediatool/status_writer.h"

namespace kx::media {
namespace {

// Used both when no frame comes back and when encoding it fails; in both cases `replaceFrameFile`
// is never reached, so an earlier frame file stays as it was.
constexpr const char* kNoFrame = "No frame at that position; the frame file is left as it was.\n";

// Accepts only 1 to 9 ASCII digits, with no sign, blank or decimal point, so the largest value,
// 999999999, cannot overflow. "90" gives 9*10+0 = 90, while "1.5" or "-3" give nullopt and leave
// the grab to the ffmpeg executable. Also parses the quantiser.
std::optional<std::int64_t> wholeSeconds(const std::string& text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Writes the output only after encoding succeeds, so a failed grab never touches the frame file.
// On success the exit code is 0, there are no messages and the JPEG bytes are returned. A fit of 0
// x 0 comes from `grabFrom`.
GrabOutcome written(const AVFrame* frame, const WindowGrab& grab, int rotation, int fitWidth, int fitHeight) {
  if (!frame) return {1, kNoFrame, {}};
  const std::optional<std::string> jpeg = encodeJpeg(*frame, {rotation, grab.quantiser, fitWidth, fitHeight});
  if (!jpeg) return {1, kNoFrame, {}};
  if (!replaceFrameFile(grab.output, *jpeg)) return {1, "Could not write '" + grab.output + "'.\n", {}};
  return {0, {}, *jpeg};
}

}  // namespace

std::optional<WindowGrab> windowGrabOf(const LegacyRequest& r) {
  // Only a grab of exactly one input, with nothing passed straight through to FFmpeg, qualifies.
  if (modeOf(r) != Mode::Grab || r.inputs.size() != 1 || !r.passThrough.empty()) return std::nullopt;
  // Anything that shapes the picture or the seek otherwise is FFmpeg's to do.
  if (r.sameQuality || r.deinterlace || !r.seek.empty() || !r.size.empty() || !r.frameRate.empty() ||
      !r.aspect.empty() || !r.videoCodec.empty() || !r.target.empty() || !r.videoTag.empty())
    return std::nullopt;
  WindowGrab grab;
  if (!r.inputOptions.empty()) {
    // The input options must be exactly {"-ss", N} with N in whole seconds, such as {"-ss", "90"}
    // giving second 90. Without them the grab stays at second 0.
    if (r.inputOptions.size() != 2 || r.inputOptions[0] != "-ss") return std::nullopt;
    const auto second = wholeSeconds(r.inputOptions[1]);
    if (!second) return std::nullopt;
    grab.second = *second;
  }
  if (!r.quantiser.empty()) {
    const auto q = wholeSeconds(r.quantiser);
    // Empty keeps the default of 3. A value outside 1..31 hands the whole request back to FFmpeg
    // rather than clamping it.
    if (!q || *q < 1 || *q > 31) return std::nullopt;
    grab.quantiser = static_cast<int>(*q);
  }
  grab.video = r.inputs.front();
  grab.output = r.output;
  grab.overwrite = r.overwrite;
  return grab;
}

std::optional<GrabOutcome> refusedBeforeGrab(const WindowGrab& grab) {
  struct stat st {};
  // Any existing entry at the output path, as `stat` sees it, refuses unless overwrite is set.
  // Stale temporaries are removed only when the grab goes ahead.
  if (!grab.overwrite && stat(grab.output.c_str(), &st) == 0)
    return GrabOutcome{1, "File '" + grab.output + "' already exists. Exiting.\n", {}};
  removeStaleFrameTemporaries(grab.output);
  return std::nullopt;
}

GrabOutcome grabFrom(VideoFrames& video, const WindowGrab& grab, PastEnd pastEnd, const Abandon& abandon) {
  // A null frame, which `pastEnd` governs past the end of the video, becomes kNoFrame in
  // `written`.
  const FramePtr frame = video.exactFrame(grab.second, pastEnd, abandon);
  return written(frame.get(), grab, video.displayRotation(), 0, 0);
}

GrabOutcome grabKeyframeFrom(VideoFrames& video, const WindowGrab& grab, int fitWidth, int fitHeight,
                             const Abandon& abandon) {
  // Unlike `grabFrom`, this passes the fit size through to the encoder.
  const FramePtr frame = video.keyframeBefore(grab.second, abandon);
  return written(frame.get(), grab, video.displayRotation(), fitWidth, fitHeight);
}

GrabOutcome unopened(const WindowGrab& grab, const std::string& reason) {
  return {1, grab.video + ": " + reason + "\n", {}};
}

int runWindowGrab(const WindowGrab& grab) {
  GrabOutcome outcome;
  if (const auto refusal = refusedBeforeGrab(grab)) {
    outcome = *refusal;
  } else {
    std::string reason;
    const std::unique_ptr<VideoFrames> video = VideoFrames::open(grab.video, reason);
    // Past the end of the video this yields no frame, and it uses the default Abandon.
    outcome = video ? grabFrom(*video, grab, PastEnd::NoFrame) : unopened(grab, reason);
  }
  // A successful grab has no messages, so nothing is said and the exit code is 0.
  if (!outcome.messages.empty()) status().say(outcome.messages);
  return outcome.exitCode;
}

}  // namespace kx::media
