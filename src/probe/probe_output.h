// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What one chunk of the probe tool's console text tells about the video. The
// examination is a pure function: the window applies its effects, in the order
// of the fields below, to its labels, fields and time bar.
//
// Searches ignore letter case. Nothing is carried from one chunk to the next:
// a fact split over two chunks is not found.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kx {

/// True when "flv" occurs in the text, in any letter case.
bool mentionsFlv(std::string_view conout);

/// True when the text reports "Unknown format", in any letter case.
bool reportsUnknownFormat(std::string_view checkdata);

/// Where the examination of a chunk stopped.
enum class ProbeStop {
  UnknownFormat,     // the tool could not read the input; nothing else was taken
  NoDuration,        // no "Duration" in the chunk
  DurationFailed,    // the duration fields are not numbers; the chunk's reading fails
  NoVideo,           // no "video" after "Duration"
  NoSizeSeparator,   // no "x" within kSizePieceLength characters of "video"
  HeightNotNumber,   // the cut height is not a number: no size, no frame
  SizeBeyondLimit,   // a side is beyond kLargestSide: refused, nothing cut
  SizeTaken,         // a size was cut (numeric or not): labels, fields, frame grab
};

struct ProbeExamination {
  bool flv = false;
  bool unknownFormat = false;
  /// The duration text cut after "Duration" (common/tool_protocol.h: 11
  /// characters from two past the word's end, fewer at the chunk's end); set
  /// whenever the chunk holds "Duration" and the format was not unknown.
  std::optional<std::string> durationText;
  /// 3600 HH + 60 MM + SS from the duration text (hhmmssSeconds,
  /// common/text.h); nullopt when the text's fields are not numbers (then stop
  /// is DurationFailed).
  std::optional<std::int32_t> durationSeconds;
  /// The size as cut, set only when stop is SizeTaken. The width text is kept
  /// as cut: it may not be a number (a two-digit width comes with the
  /// characters in front of it).
  std::string widthText;
  std::int16_t height = 0;
  bool widthNumeric = false;
  /// The whole size when stop is SizeBeyondLimit.
  long fullWidth = 0;
  long fullHeight = 0;
  ProbeStop stop = ProbeStop::NoDuration;
};

/// Examines one chunk of probe output.
ProbeExamination examineProbeChunk(std::string_view conout);

/// What the window says of a video whose size is beyond the four digits it
/// reads: the size and the limit.
std::string sizeBeyondLimitMessage(long width, long height);

/// The duration text (kDurationTextLength characters, kDurationLabel's length
/// from the start of "Duration"), or nullopt when the chunk holds no "Duration".
std::optional<std::string> durationTextIn(std::string_view outstr);

}  // namespace kx
