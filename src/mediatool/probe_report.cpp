// SPDX-License-Identifier: GPL-3.0-or-later
#include "mediatool/probe_report.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "common/number_text.h"
#include "common/tool_protocol.h"

namespace kx::media {
namespace {

using protocol::kSizePieceLength;
using protocol::kSizeSideReach;

// Removes the double quotes ffprobe puts around a string value and undoes its backslash escapes:
// \n, \t and \r become control characters, and any other escaped character stands for itself, so
// "a\"b" in quotes gives a"b. A value lacking either quote comes back unchanged.
std::string unquote(std::string_view value) {
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::string(value);
  std::string out;
  for (std::size_t i = 1; i + 1 < value.size(); ++i) {
    char c = value[i];
    // The bound keeps a backslash just before the closing quote from escaping it; such a backslash
    // is copied as it is.
    if (c == '\\' && i + 2 < value.size()) {
      c = value[++i];
      if (c == 'n') c = '\n';
      else if (c == 't') c = '\t';
      else if (c == 'r') c = '\r';
    }
    out += c;
  }
  return out;
}

// Truncates toward zero, so "1920.7" gives 1920. Unreadable, infinite or NaN text, or a magnitude
// of 1e9 or more, gives 0, which also keeps the cast inside int's range.
int toInt(const std::string& text) {
  const auto value = kx::textToReal(text);
  return value && std::isfinite(*value) && std::fabs(*value) < 1e9 ? static_cast<int>(*value) : 0;
}

// Names may not hold an "x" (it would be taken for the size) nor the word
// "video"; both are masked. "h264", "yuv420p" and nearly all names pass as they are.
std::string safeName(std::string name) {
  // The separator is masked in both cases, and so are control characters, so a name can neither
  // hold a size separator nor break the report's line.
  const char separator = protocol::kSizeSeparator;
  const char upperSeparator = static_cast<char>(std::toupper(static_cast<unsigned char>(separator)));
  for (char& c : name)
    if (c == separator || c == upperSeparator || static_cast<unsigned char>(c) < 0x20)
      c = protocol::kMaskedCharacter;
  const std::string word(protocol::kVideoWord);
  std::string upperWord = word;
  for (char& c : upperWord) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Only the all-lower and all-upper spellings are matched. Each match is cut to its first
  // kVideoWordKept characters. An empty result prints as "none", so no field is ever blank.
  for (const std::string& w : {word, upperWord})
    for (std::size_t at = 0; (at = name.find(w, at)) != std::string::npos;)
      name.replace(at, w.size(), w.substr(0, protocol::kVideoWordKept));
  return name.empty() ? "none" : name;
}

// ffmpeg's own way of writing a rate: 25, 29.97, 1k.
std::string rateText(const std::string& fraction) {
  // Takes a "num/den" fraction. It returns empty (no rate) when there is no slash, a part is
  // unreadable, the denominator is zero or the numerator is not positive. The hundredths pick the
  // form: 30000/1001 gives 2997, not a multiple of 100, so "29.97"; 25/1 gives 2500, so "25";
  // 1000/1 gives 100000, a multiple of 100000, so "1k".
  const std::size_t slash = fraction.find('/');
  if (slash == std::string::npos) return {};
  const auto num = kx::textToReal(fraction.substr(0, slash));
  const auto den = kx::textToReal(fraction.substr(slash + 1));
  if (!num || !den || *den == 0 || *num <= 0) return {};
  const double rate = *num / *den;
  const long hundredths = std::lround(rate * 100);
  char buf[32];
  if (hundredths % 100) std::snprintf(buf, sizeof buf, "%.2f", rate);
  else if (hundredths % (100 * 1000)) std::snprintf(buf, sizeof buf, "%.0f", rate);
  else std::snprintf(buf, sizeof buf, "%.0fk", rate / 1000);
  return buf;
}

// "HH:MM:SS.xx", kDurationTextLength characters under a hundred hours.
std::string durationText(const std::string& seconds) {
  // Rounds to hundredths, then splits them: 3725.5 s becomes 372550, printed as 01:02:05.50. From
  // a hundred hours on, the hour field widens. Negative, infinite or unreadable input gives "N/A".
  const auto value = kx::textToReal(seconds);
  if (!value || *value < 0 || !std::isfinite(*value)) return "N/A";
  const long long hundredths = std::llround(*value * 100);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld.%02lld", hundredths / 360000, hundredths / 6000 % 60,
                hundredths / 100 % 60, hundredths % 100);
  return buf;
}

// Truncates to whole kilobits, so 838900 becomes "838 kb/s". The !(> 0) test also rejects NaN.
std::string kiloBits(const std::string& bitsPerSecond) {
  const auto value = kx::textToReal(bitsPerSecond);
  // No file carries 10^21 bits per second; such a figure (or one past the
  // range of the integer it is printed as) is as unknown as none.
  if (!value || !(*value > 0) || *value >= 1e21) return {};
  return std::to_string(static_cast<long long>(*value / 1000)) + " kb/s";
}

// "Video: codec, pixfmt, WxH,": laid out as common/tool_protocol.h describes.
std::string videoLine(const StreamInfo& s) {
  // A rotation of 90, 270 or -90 degrees swaps the sides, so the size is the one shown on screen.
  int width = s.width, height = s.height;
  std::string aspect = s.sampleAspect;
  if (std::abs(s.rotation) % 180 == 90) {
    std::swap(width, height);
    aspect.clear();  // would need inverting; the size alone is what counts here
  }
  char size[64];
  // The width is right-aligned in kSizeSideReach columns. Together with the padding after the
  // height below, this leaves at least that many characters on each side of the separator, so the
  // reader's window around it stays inside this field even for a tiny size.
  std::snprintf(size, sizeof size, "%*d%c%d,", static_cast<int>(kSizeSideReach), width, protocol::kSizeSeparator,
                height);
  std::string sizeText = size;
  // The height, its comma and the blanks fill the window's side after the "x".
  const std::size_t heightAndComma = std::to_string(height).size() + 1;
  if (heightAndComma < kSizeSideReach) sizeText.append(kSizeSideReach - heightAndComma, ' ');

  std::string codec = safeName(s.codec);
  std::string pixfmt = s.pixelFormat.empty() ? std::string() : safeName(s.pixelFormat);
  auto lead = [&] { return std::string(protocol::kVideoLabel) + codec + ", " + (pixfmt.empty() ? "" : pixfmt + ", "); };
  // The size's window must end inside the reader's piece: drop the pixel
  // format, then shorten the codec name.
  constexpr std::size_t kLeadLimit = kSizePieceLength - 1 - 2 * kSizeSideReach;
  constexpr std::size_t kLeadWithoutCodec = protocol::kVideoLabel.size() + std::string_view(", ").size();
  if (lead().size() > kLeadLimit) pixfmt.clear();
  // With the pixel format gone, the lead is label + codec + ", ", so this cut makes it exactly
  // kLeadLimit long.
  if (lead().size() > kLeadLimit) codec.resize(kLeadLimit - kLeadWithoutCodec);
  std::vector<std::string> items;
  // A square ("1:1"), unknown ("0:1", "N/A") or rotated-away aspect is left out.
  if (!aspect.empty() && aspect != "1:1" && aspect != "0:1" && aspect != "N/A") items.push_back("SAR " + aspect);
  const std::string fps = rateText(s.frameRate);
  const std::string tbr = rateText(s.baseRate);
  if (!fps.empty()) items.push_back(fps + " fps");
  if (!tbr.empty()) items.push_back(tbr + " tbr");
  if (s.attachedPicture) items.push_back("(attached pic)");
  // The comma after the size stays even when nothing follows: it ends the height.
  std::string line = lead() + sizeText;
  for (std::size_t i = 0; i < items.size(); ++i) line += (i ? ", " : " ") + items[i];
  return line;
}

// Prefers the channel layout to a bare channel count. The bit rate appears only when kiloBits can
// read it.
std::string audioLine(const StreamInfo& s) {
  std::string line = "Audio: " + safeName(s.codec);
  if (!s.sampleRate.empty()) line += ", " + s.sampleRate + " Hz";
  if (!s.channelLayout.empty()) line += ", " + safeName(s.channelLayout);
  else if (s.channels > 0) line += ", " + std::to_string(s.channels) + " channels";
  if (!s.sampleFormat.empty()) line += ", " + safeName(s.sampleFormat);
  const std::string rate = kiloBits(s.bitRate);
  if (!rate.empty()) line += ", " + rate;
  return line;
}

// Streams other than video and audio show only their capitalised type ("subtitle" becomes
// "Subtitle") and codec. The number printed is ffprobe's stream index, not the stream's place in
// the report.
std::string streamLine(const StreamInfo& s) {
  std::string body;
  if (s.type == "video") body = videoLine(s);
  else if (s.type == "audio") body = audioLine(s);
  else {
    std::string kind = s.type.empty() ? "Unknown" : s.type;
    kind[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(kind[0])));
    body = safeName(kind) + ": " + safeName(s.codec);
  }
  return "    Stream #0." + std::to_string(s.index) + ": " + body + "\n";
}

// Finds the entry for ffprobe's stream index, or appends one, so streams keep the order in which
// their first key appeared. The push_back can invalidate references returned earlier, so each
// result must be used before the next call, as parseFlatProbe does.
StreamInfo& streamAt(MediaInfo& info, int index) {
  for (auto& s : info.streams)
    if (s.index == index) return s;
  info.streams.push_back(StreamInfo{});
  info.streams.back().index = index;
  return info.streams.back();
}

}  // namespace

std::vector<std::string> probeArguments(const std::string& input) {
  return {"ffprobe", "-hide_banner", "-loglevel", "error", "-of", "flat", "-show_entries",
          "format=format_name,duration,start_time,bit_rate"
          ":stream=index,codec_type,codec_name,pix_fmt,width,height,sample_aspect_ratio,"
          "r_frame_rate,avg_frame_rate,sample_rate,channels,channel_layout,sample_fmt,bit_rate"
          ":stream_disposition=attached_pic:stream_tags=rotate:stream_side_data=rotation",
          "-i", input};
}

// Takes one line at a time; lines without "=" and keys it does not know are skipped. For example,
// "streams.stream.1.width=1920" sets the width of stream 1. Stream numbers that are unreadable as
// int16 or negative are dropped.
MediaInfo parseFlatProbe(std::string_view text) {
  MediaInfo info;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, eq);
    const std::string value = unquote(line.substr(eq + 1));

    if (key.starts_with("format.")) {
      // 7 is the length of "format.".
      const std::string_view field = key.substr(7);
      if (field == "format_name") info.formatName = value;
      else if (field == "duration") info.duration = value;
      else if (field == "start_time") info.startTime = value;
      else if (field == "bit_rate") info.bitRate = value;
      continue;
    }
    if (!key.starts_with("streams.stream.")) continue;
    // 15 is the length of "streams.stream.".
    std::string_view rest = key.substr(15);
    const std::size_t dot = rest.find('.');
    if (dot == std::string_view::npos) continue;
    const auto index = kx::textToInt16(rest.substr(0, dot));
    if (!index || *index < 0) continue;
    StreamInfo& s = streamAt(info, *index);
    const std::string_view field = rest.substr(dot + 1);
    if (field == "codec_type") s.type = value;
    else if (field == "codec_name") s.codec = value;
    else if (field == "pix_fmt") s.pixelFormat = value;
    else if (field == "width") s.width = toInt(value);
    else if (field == "height") s.height = toInt(value);
    else if (field == "sample_aspect_ratio") s.sampleAspect = value;
    else if (field == "avg_frame_rate") s.frameRate = value;
    else if (field == "r_frame_rate") s.baseRate = value;
    else if (field == "sample_rate") s.sampleRate = value;
    else if (field == "channels") s.channels = toInt(value);
    else if (field == "channel_layout") s.channelLayout = value;
    else if (field == "sample_fmt") s.sampleFormat = value;
    else if (field == "bit_rate") s.bitRate = value;
    else if (field == "disposition.attached_pic") s.attachedPicture = value == "1";
    else if (field == "tags.rotate" && s.rotation == 0) s.rotation = toInt(value);
    else if (field.starts_with("side_data_list.") && field.ends_with(".rotation")) s.rotation = toInt(value);
  }
  return info;
}

// The strict ">" keeps the first stream on a tie. The result is a position in info.streams, not
// ffprobe's index. The 2^40 bonus puts a non-cover stream ahead of any cover whose pixel count is
// below 2^40.
int mainVideoStream(const MediaInfo& info) {
  int best = -1;
  long long bestScore = -1;
  for (std::size_t i = 0; i < info.streams.size(); ++i) {
    const auto& s = info.streams[i];
    if (s.type != "video") continue;
    // Cover pictures lose against any moving picture, as in FFmpeg's own choice.
    const long long score = static_cast<long long>(s.width) * s.height + (s.attachedPicture ? 0 : (1LL << 40));
    if (score > bestScore) {
      bestScore = score;
      best = static_cast<int>(i);
    }
  }
  return best;
}

std::string formatProbeReport(const MediaInfo& info) {
  std::string report = "Input #0, " + safeName(info.formatName) + ", from 'input':\n";
  report += "  " + std::string(protocol::kDurationLabel) + durationText(info.duration);
  const auto start = kx::textToReal(info.startTime);
  if (start) {
    char buf[48];
    std::snprintf(buf, sizeof buf, ", start: %.6f", *start);
    report += buf;
  }
  const std::string rate = kiloBits(info.bitRate);
  report += ", bitrate: " + (rate.empty() ? std::string("N/A") : rate) + "\n";

  // The stream a conversion uses comes first, so that no other stream's text
  // stands between "Duration" and its size.
  const int main = mainVideoStream(info);
  // Holds pointers into info.streams, which stays unchanged while they are used.
  std::vector<const StreamInfo*> order;
  if (main >= 0) order.push_back(&info.streams[static_cast<std::size_t>(main)]);
  for (std::size_t i = 0; i < info.streams.size(); ++i)
    if (static_cast<int>(i) != main) order.push_back(&info.streams[i]);

  const std::string closing = "At least one output file must be specified\n";
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::string line = streamLine(*order[i]);
    // Keeps at least 64 bytes spare below the limit once the closing line is counted. The first
    // line that does not fit ends the list with a count: with three streams and the second too
    // long, it prints "(2 more streams)".
    if (report.size() + line.size() + closing.size() + 64 > protocol::kProbeReportLimit) {
      report += "    (" + std::to_string(order.size() - i) + " more streams)\n";
      break;
    }
    report += line;
  }
  // The closing line is always added; its size was reserved in each check above.
  return report + closing;
}

// The parenthesised reason appears only when one is given.
std::string formatUnknownFormat(const std::string& reason) {
  return "input: " + std::string(protocol::kUnknownFormat) + (reason.empty() ? "" : " (" + reason + ")") + "\n";
}

}  // namespace kx::media
