// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The probe report: what an old FFmpeg printed about its input, rebuilt from
// ffprobe's "flat" output in the compact form Kestrelix reads. Kestrelix
// finds the size as the first "x" after "video" and a window of
// kSizeWindowLength characters around it (common/tool_protocol.h), so the
// report keeps every other "x" and every other "video" out of that stretch,
// and pads small sizes so that the window still holds them.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kx::media {

struct StreamInfo {
  int index = 0;
  std::string type;         // "video", "audio", "subtitle", "data", ...
  std::string codec;
  std::string pixelFormat;  // video
  int width = 0, height = 0;
  std::string sampleAspect;  // "1:1", "8:9", "0:1" or ""
  std::string frameRate;     // avg_frame_rate, "25/1"
  std::string baseRate;      // r_frame_rate
  int rotation = 0;          // degrees from the display matrix or the rotate tag
  bool attachedPicture = false;
  std::string sampleRate;    // audio, "44100"
  std::string channelLayout;
  int channels = 0;
  std::string sampleFormat;
  std::string bitRate;       // bits per second
};

struct MediaInfo {
  std::string formatName;
  std::string duration;   // seconds, "2.000000" or ""
  std::string startTime;
  std::string bitRate;
  std::vector<StreamInfo> streams;
};

/// The ffprobe options that produce everything parseFlatProbe() reads.
std::vector<std::string> probeArguments(const std::string& input);

/// Reads ffprobe's `-of flat` output (key=value lines, string values quoted).
MediaInfo parseFlatProbe(std::string_view text);

/// The report for a readable input; within one read (kReadChunk) whatever the
/// input holds.
std::string formatProbeReport(const MediaInfo& info);

/// The report for an input that cannot be read; `reason` may be empty.
std::string formatUnknownFormat(const std::string& reason);

/// The stream an FFmpeg conversion takes as its video (largest picture that is
/// not an attached cover picture, the first on a tie); -1 when none.
int mainVideoStream(const MediaInfo& info);

}  // namespace kx::media
