// SPDX-License-Identifier: GPL-3.0-or-later
#include "mediatool/progress_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/number_text.h"
#include "common/text.h"
#include "common/tool_protocol.h"

namespace kx::media {

std::string ProgressReader::feed(std::string_view bytes) {
  std::string out;
  pending_.append(bytes);
  std::size_t start = 0;
  for (std::size_t nl; (nl = pending_.find('\n', start)) != std::string::npos; start = nl + 1)
    takeLine(std::string_view(pending_).substr(start, nl - start), out);
  pending_.erase(0, start);
  return out;
}

void ProgressReader::takeLine(std::string_view line, std::string& out) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return;
  const std::string_view key = line.substr(0, eq);
  const std::string value(line.substr(eq + 1));
  if (key == "frame") frame_ = value;
  else if (key == "fps") fps_ = value;
  else if (key.starts_with("stream_") && key.ends_with("_q") && quality_.empty()) quality_ = value;
  else if (key == "total_size") totalBytes_ = value;
  else if (key == "out_time_us") outTime_ = value;
  else if (key == "out_time_ms" && outTime_.empty()) outTime_ = value;  // microseconds too, despite its name
  else if (key == "bitrate") bitrate_ = value;
  else if (key == "progress") {
    if (const auto micros = kx::textToReal(outTime_); micros && std::isfinite(*micros))
      reached_ = std::max(reached_, *micros / 1e6);
    out += legacyLine(frame_, fps_, quality_, totalBytes_, outTime_, bitrate_);
    frame_.clear(), fps_.clear(), quality_.clear(), totalBytes_.clear(), outTime_.clear(), bitrate_.clear();
  }
}

std::string ProgressReader::legacyLine(const std::string& frame, const std::string& fps,
                                       const std::string& quality, const std::string& totalBytes,
                                       const std::string& outTimeMicros, const std::string& bitrate) {
  auto number = [](const std::string& text) {
    const auto v = kx::textToReal(text);
    return v && std::isfinite(*v) ? *v : 0.0;
  };
  // Counts are printed as integers; a figure past their range is held at its edge.
  auto whole = [](double v) { return static_cast<long long>(std::clamp(v, -9.0e18, 9.0e18)); };
  // Before the first packet FFmpeg reports N/A or a negative time: that is 0.00.
  const double seconds = std::max(0.0, number(outTimeMicros) / 1e6);
  const long long kilobytes = whole(std::max(0.0, number(totalBytes)) / 1024);
  std::string rate = bitrate.empty() ? std::string("N/A") : withoutTimeWord(bitrate);
  rate = std::string(trimmedFront(rate, " "));  // FFmpeg pads it: "   8.3kbits/s"
  // However long the figures, the line is written whole: cut short, it would
  // lose its newline and run into the next one.
  static constexpr char format[] = "frame=%5lld fps=%3.0f q=%.1f size=%8lldkB time=%.2f bitrate=%s\n";
  // What the window reads of this line (common/tool_protocol.h): it starts
  // with the frame key, and its first "time" is the time key, whose value
  // ends at a blank.
  constexpr std::string_view shape = format;
  constexpr std::size_t timeAt = shape.find(protocol::kTimeKey);
  static_assert(shape.starts_with(protocol::kFrameKey));
  static_assert(shape.find(protocol::kSizeKey) != std::string_view::npos);
  static_assert(timeAt != std::string_view::npos && shape.find(protocol::kTimeWord) == timeAt);
  static_assert(shape.substr(timeAt + protocol::kTimeKey.size()).starts_with("%.2f "));
  const long long frames = whole(number(frame));
  const int length = std::snprintf(nullptr, 0, format, frames, number(fps), number(quality), kilobytes, seconds,
                                   rate.c_str());
  std::string line(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
  std::snprintf(line.data(), line.size(), format, frames, number(fps), number(quality), kilobytes, seconds,
                rate.c_str());
  line.pop_back();
  return line;
}

std::string withoutTimeWord(std::string_view line) {
  std::string out;
  out.reserve(line.size() + 8);
  for (std::size_t i = 0; i < line.size(); ++i) {
    out += line[i];
    if (startsWithNoCase(line.substr(i), protocol::kTimeWord)) out += '-';
  }
  return out;
}

}  // namespace kx::media
