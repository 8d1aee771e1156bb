// SPDX-License-Identifier: GPL-3.0-or-later
#include "sizing/fit_plan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "common/number_text.h"
#include "common/text.h"

namespace kx::fit {
namespace {

struct Overhead {
  std::string_view name;
  ContainerOverhead overhead;
};

// Measured on FFmpeg 5.1's muxers (the file's size less the sum of its
// packets), rounded up with some room. Headers: 1-2 kB for MP4, Matroska,
// FLV and MPEG-TS, 3 kB for MPEG-PS, 4 kB for ASF, 5-8 kB where Vorbis's
// set-up goes into the header (WebM, Ogg), 10 kB for AVI with its padding.
// Per packet: MP4 and Matroska spend 7-8 bytes on their index, FLV 16 on
// its tags, AVI 31 on its chunk headers and index, MPEG-PS 14 and its pack
// headers. MPEG-TS pays a 4-byte header per 188-byte packet plus a PES header
// and the padded end of each frame (82 bytes a packet at 300 kb/s); ASF pads
// every packet it writes (6 % at 300 kb/s).
constexpr Overhead kOverheads[] = {
    {"mp4", {4096, 10, 0}},      {"m4v", {4096, 10, 0}},       {"mov", {4096, 10, 0}},
    {"qt", {4096, 10, 0}},       {"3gp", {4096, 10, 0}},       {"3g2", {4096, 10, 0}},
    {"mkv", {4096, 12, 0}},      {"matroska", {4096, 12, 0}},  {"webm", {8192, 12, 0}},
    {"avi", {16384, 40, 0}},     {"flv", {2048, 20, 0}},       {"ogv", {12288, 16, 0.01}},
    {"ogg", {12288, 16, 0.01}},  {"wmv", {8192, 0, 0.08}},     {"asf", {8192, 0, 0.08}},
    {"mpg", {8192, 20, 0.01}},   {"mpeg", {8192, 20, 0.01}},   {"vob", {8192, 20, 0.01}},
    {"ts", {4096, 120, 0.025}},  {"m2ts", {4096, 120, 0.025}}, {"mts", {4096, 120, 0.025}},
    {"mpegts", {4096, 120, 0.025}},
};
constexpr ContainerOverhead kUnknownOverhead{16384, 120, 0.08};

double pixelRate(const FitSource& source) {
  return static_cast<double>(source.width) * source.height * source.frameRate;
}

// The length the arithmetic divides by: a source without one is taken as a
// single frame's worth, so that nothing divides by zero.
double lengthOf(const FitSource& source) {
  return std::max(source.seconds, 1.0 / std::max(source.frameRate, 1.0));
}

// The limit at which the video gets exactly `videoRate`: planFit's budget
// solved for the limit.
double limitForVideoRate(double videoRate, const FitSource& source, const ContainerOverhead& overhead) {
  const double seconds = lengthOf(source);
  const double audioBytes = static_cast<double>(audioBitRate(source.audioChannels)) * seconds / 8;
  const double videoBytes = videoRate * seconds / 8 / (1 - kRateMargin);
  return (videoBytes + audioBytes + overhead.fixedBytes + overhead.bytesPerPacket * packetsPerSecond(source) * seconds) /
         (1 - overhead.share);
}

std::string megabytesText(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f MB", bytes / kBytesPerMegabyte);
  return text;
}

std::string sizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

}  // namespace

std::int64_t audioBitRate(int channels) {
  if (channels <= 0) return 0;
  return 64'000 * std::min(channels, 2) + 32'000 * std::max(channels - 2, 0);
}

ContainerOverhead containerOverhead(std::string_view container) {
  const std::string name = lowered(container);
  for (const auto& entry : kOverheads)
    if (entry.name == name) return entry.overhead;
  return kUnknownOverhead;
}

double packetsPerSecond(const FitSource& source) {
  return std::max(source.frameRate, 1.0) + (source.audioChannels > 0 ? 50 : 0);
}

double containerBytes(const ContainerOverhead& overhead, const FitSource& source, double fileBytes) {
  return overhead.fixedBytes + overhead.bytesPerPacket * packetsPerSecond(source) * lengthOf(source) +
         overhead.share * fileBytes;
}

FitPlan planFit(std::int64_t limitBytes, const FitSource& source, std::string_view container) {
  FitPlan plan;
  plan.limitBytes = limitBytes;
  plan.audioBitRate = audioBitRate(source.audioChannels);
  const ContainerOverhead overhead = containerOverhead(container);
  const double seconds = lengthOf(source);
  const double audioBytes = static_cast<double>(plan.audioBitRate) * seconds / 8;
  const double limit = static_cast<double>(limitBytes);
  plan.otherBytes = audioBytes + containerBytes(overhead, source, limit);
  const double videoBytes = limit - plan.otherBytes;
  plan.videoBitRate = std::max(0.0, videoBytes * 8 * (1 - kRateMargin) / seconds);

  const double floorRate = kFloorBitsPerPixel * pixelRate(source);
  const double ceilingRate = kCeilingBitsPerPixel * pixelRate(source);
  plan.smallestMegabytes =
      static_cast<std::int64_t>(std::ceil(limitForVideoRate(floorRate, source, overhead) / kBytesPerMegabyte));
  plan.largestMegabytes =
      static_cast<std::int64_t>(std::floor(limitForVideoRate(ceilingRate, source, overhead) / kBytesPerMegabyte));

  // The same shape, scaled down until the floor holds; sides even, as the
  // conversion writes them.
  const double fittingPixels = plan.videoBitRate / (kFloorBitsPerPixel * std::max(source.frameRate, 1.0));
  const double area = static_cast<double>(source.width) * source.height;
  if (area > 0 && fittingPixels > 0) {
    const double scale = std::sqrt(fittingPixels / area);
    const int width = static_cast<int>(std::floor(source.width * scale / 2)) * 2;
    const int height = static_cast<int>(std::floor(source.height * scale / 2)) * 2;
    if (width >= 2 && height >= 2) {
      plan.largestWidth = std::min(width, source.width);
      plan.largestHeight = std::min(height, source.height);
    }
  }

  if (videoBytes <= 0)
    plan.verdict = FitVerdict::AudioTooLarge;
  else if (plan.videoBitRate < floorRate)
    plan.verdict = FitVerdict::BelowFloor;
  else if (plan.videoBitRate > ceilingRate)
    plan.verdict = FitVerdict::AboveCeiling;
  return plan;
}

std::variant<std::int64_t, std::string> parseLimitText(std::string_view typed) {
  const std::string_view text = trimmed(typed);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return "The Fit in limit \"" + std::string(typed) +
           "\" is not a number. Type the megabytes the file must fit in, such as 25.";
  if (value > static_cast<double>(kLargestLimitMegabytes))
    return "A Fit in limit of " + std::string(text) + " MB is more than any video needs; the largest limit is " +
           std::to_string(kLargestLimitMegabytes) + " MB.";
  const auto megabytes = roundToInt16(value);
  if (!megabytes || *megabytes <= 0) return std::string("The Fit in limit must be at least 1 MB.");
  return static_cast<std::int64_t>(*megabytes) * static_cast<std::int64_t>(kBytesPerMegabyte);
}

std::string lengthWords(double seconds) {
  char text[32];
  if (seconds < 90) {
    std::snprintf(text, sizeof text, "%.0f-second", std::max(1.0, std::round(seconds)));
  } else if (seconds < 90 * 60) {
    std::snprintf(text, sizeof text, "%.0f-minute", std::round(seconds / 60));
  } else {
    const double hours = std::round(seconds / 360) / 10;
    std::snprintf(text, sizeof text, hours == std::floor(hours) ? "%.0f-hour" : "%.1f-hour", hours);
  }
  return text;
}

std::string refusalMessage(const FitPlan& plan, const FitSource& source) {
  const std::string at = "At " + sizeText(source.width, source.height) + " this " + lengthWords(source.seconds) +
                         " video";
  const std::string limit = megabytesText(static_cast<double>(plan.limitBytes));
  switch (plan.verdict) {
    case FitVerdict::Fits:
      return {};
    case FitVerdict::AudioTooLarge:
      return "The sound alone of this " + lengthWords(source.seconds) + " video takes more than " + limit +
             "; at " + sizeText(source.width, source.height) + " it needs at least " +
             std::to_string(plan.smallestMegabytes) + " MB. Choose a larger limit.";
    case FitVerdict::BelowFloor: {
      std::string text = at + " needs at least " + std::to_string(plan.smallestMegabytes) +
                         " MB; choose a smaller size or a larger limit.";
      if (plan.largestWidth > 0)
        text += " In " + limit + " it fits at up to " + sizeText(plan.largestWidth, plan.largestHeight) + ".";
      return text;
    }
    case FitVerdict::AboveCeiling:
      if (plan.largestMegabytes < 1)
        return at + " needs far less than 1 MB; turn Fit in off.";
      return at + " can use at most " + std::to_string(plan.largestMegabytes) + " MB, less than " + limit +
             "; choose a smaller limit or turn Fit in off.";
  }
  return {};
}

double loweredVideoRate(const FitPlan& plan, const Encode& last, const std::optional<Encode>& earlier) {
  const double budget = static_cast<double>(plan.limitBytes) - plan.otherBytes;
  const double measured = static_cast<double>(last.bytes) - plan.otherBytes;
  // With its other parts alone over the limit, no lower video rate helps.
  if (budget <= 0 || measured <= 0 || last.videoBitRate <= 0) return 0;
  const double aim = budget * (1 - 3 * kRateMargin);
  double rate = last.videoBitRate * std::min(1.0, aim / measured);
  if (earlier && earlier->videoBitRate > last.videoBitRate) {
    // Bytes the encoder adds for each bit per second more.
    const double slope = static_cast<double>(earlier->bytes - last.bytes) / (earlier->videoBitRate - last.videoBitRate);
    if (slope > 0) rate = std::min(rate, last.videoBitRate - (measured - aim) / slope);
  }
  return std::max(0.0, rate);
}

std::string reachedText(std::int64_t outputBytes, std::int64_t limitBytes) {
  // The size reached is cut, never rounded up, so a file under the limit never
  // reads as the limit itself.
  char text[64];
  const double tenths = std::floor(static_cast<double>(outputBytes) / (kBytesPerMegabyte / 10));
  std::snprintf(text, sizeof text, "%.1f MB of %s", tenths / 10, megabytesText(static_cast<double>(limitBytes)).c_str());
  return text;
}

std::string limitArgument(std::int64_t limitBytes) { return std::to_string(limitBytes); }

std::optional<std::int64_t> readLimitArgument(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || text.front() == '-' || error != std::errc() || end != text.data() + text.size() || value <= 0)
    return std::nullopt;
  return value;
}

}  // namespace kx::fit
