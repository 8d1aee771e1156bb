// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Fitting a conversion in a file size the user must meet ("Fit in 25 MB"):
// reading the typed limit, the bit-rate budget of a two-pass encode, the
// refusals when the limit cannot give a picture worth keeping, and the lower
// rate of an encode that came out over. Plain arithmetic, shared by the
// window (which refuses before anything runs) and the media tool (which plans
// the passes from its own probe of the source).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kx::fit {

/// A megabyte, as attachment and upload limits count it.
inline constexpr double kBytesPerMegabyte = 1'000'000;

/// The fewest bits per pixel per frame the video may get. At 0.015 H.264 still
/// keeps a talking head or a slow scene clear at 720p (about 350 kb/s at 25
/// frames a second); below it even a still picture breaks into blocks and
/// every movement into smear, so the result is not worth keeping. The older
/// encoders some option sets write (MPEG-4 Part 2, WMV2) look worse at the same
/// rate, but the limit is the user's, and a rate their picture survives badly
/// is still better than a refusal they cannot act on.
inline constexpr double kFloorBitsPerPixel = 0.015;

/// The most bits per pixel per frame any of the encoders can turn into a
/// better picture: well above what their finest quality settings spend on
/// busy footage. A limit that leaves more than this is more than the
/// source could ever need, and two passes would not come near it.
inline constexpr double kCeilingBitsPerPixel = 1.0;

/// The share of the video's budget the plan keeps back for the rate
/// control's own error. Two-pass encoders land within a per cent or two of the
/// rate asked for, either side; the margin is kept small because every bit
/// kept back is picture lost, and an encode that lands over is caught by the
/// size check and encoded again lower, never placed.
inline constexpr double kRateMargin = 0.01;

/// What the conversion writes: the output frame size, its frame rate, the
/// length, and the audio.
struct FitSource {
  double seconds = 0;
  int width = 0;
  int height = 0;
  double frameRate = 25;
  int audioChannels = 0;  // 0: no audio in the result
};

/// The audio rate a fitted conversion asks for: 64 kb/s for each of the first
/// two channels and 32 kb/s for each further one (stereo 128 kb/s, 5.1
/// 256 kb/s), rates every audio encoder the option sets write accepts.
std::int64_t audioBitRate(int channels);

/// The container's own bytes: its headers, so many for each packet it
/// stores (an index entry, a chunk or tag header), and for the framings that
/// cut every packet into pieces of their own (MPEG-TS, ASF) a share of the
/// file besides.
struct ContainerOverhead {
  double fixedBytes = 0;  // headers, tags and codec set-up, whatever the length
  double bytesPerPacket = 0;
  double share = 0;
};

/// The overhead by the output's extension or format name ("mp4", "ts", "avi",
/// "matroska"); a cautious one for names not known here.
ContainerOverhead containerOverhead(std::string_view container);

/// The packets a second of the result holds: a frame each, and about 47
/// audio frames (AAC at 48 kHz; MP3, MP2 and WMA fewer) counted as 50.
double packetsPerSecond(const FitSource& source);

/// The container's bytes in a file of `fileBytes` written from `source`.
double containerBytes(const ContainerOverhead& overhead, const FitSource& source, double fileBytes);

enum class FitVerdict {
  Fits,
  AudioTooLarge,  // the sound alone takes the whole limit
  BelowFloor,     // the video would get less than kFloorBitsPerPixel
  AboveCeiling,   // the video would get more than kCeilingBitsPerPixel
};

struct FitPlan {
  FitVerdict verdict = FitVerdict::Fits;
  std::int64_t limitBytes = 0;
  double videoBitRate = 0;        // bits per second the encode asks for
  std::int64_t audioBitRate = 0;  // bits per second
  double otherBytes = 0;          // what the audio and the container take of the limit
  /// The smallest limit in whole megabytes that fits at this frame size, and
  /// the largest one that is not more than the source could need.
  std::int64_t smallestMegabytes = 0;
  std::int64_t largestMegabytes = 0;
  /// The largest frame size of the same shape (even sides) the limit holds;
  /// 0x0 when not even the smallest picture fits.
  int largestWidth = 0;
  int largestHeight = 0;
};

/// The budget for `limitBytes`: what is left after the audio and the
/// container's bytes, less the rate margin, spread over the length.
FitPlan planFit(std::int64_t limitBytes, const FitSource& source, std::string_view container);

/// The largest limit the box takes, in megabytes: a 16-bit number, as every
/// number typed in the window.
inline constexpr std::int64_t kLargestLimitMegabytes = 32767;

/// The typed limit in bytes, or the message that says what is wrong with it:
/// not a number, zero or less, more than kLargestLimitMegabytes. Any number
/// form is read ("25", " 24.5 ", "1e3") and rounded to whole megabytes,
/// halves to even.
std::variant<std::int64_t, std::string> parseLimitText(std::string_view typed);

/// What the window says of a plan that is not Fits, e.g. "At 1280x720 this
/// 10-minute video needs at least 38 MB; choose a smaller size or a larger
/// limit." with the largest size that the limit holds when there is one.
std::string refusalMessage(const FitPlan& plan, const FitSource& source);

/// "45-second", "10-minute", "2-hour", "1.5-hour": a length as a video is described.
std::string lengthWords(double seconds);

/// One encode of the second pass: the video rate asked for, the file made.
struct Encode {
  double videoBitRate = 0;
  std::int64_t bytes = 0;
};

/// The video rate for one more encode after `last` came out over the plan's
/// limit: the video's budget (the limit less the plan's otherBytes) over the
/// video bytes `last` measured, times the rate it asked for, less three
/// times the rate margin, so that the next encode lands under. With an
/// `earlier` encode over the limit too, the encoder has shown how its size
/// follows the rate (WMV2's moves by less than the rate): the rate is read
/// off the line through both, if that is lower. 0 when the other parts alone
/// are over the limit.
double loweredVideoRate(const FitPlan& plan, const Encode& last, const std::optional<Encode>& earlier);

/// "24.6 MB of 25 MB": the size reached and the limit, as the notice says it.
std::string reachedText(std::int64_t outputBytes, std::int64_t limitBytes);

/// The limit as the media tool's option carries it: whole bytes, digits only.
std::string limitArgument(std::int64_t limitBytes);

/// The option's value read back; nullopt unless it is digits only and more than 0.
std::optional<std::int64_t> readLimitArgument(std::string_view text);

}  // namespace kx::fit
