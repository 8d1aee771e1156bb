// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/fit_check.h"

#include <cstdlib>

#include "common/number_text.h"
#include "common/text.h"
#include "sizing/fit_plan.h"

namespace kx {
namespace {

// The line of the report's first stream of `kind` ("Video:", "Audio:"), or "".
std::string_view streamLine(std::string_view report, std::string_view kind) {
  const std::size_t at = findNoCase(report, kind);
  if (at == std::string_view::npos) return {};
  const std::size_t end = report.find('\n', at);
  return report.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
}

// The number just before `unit` in a comma-separated list item ("25 fps").
std::optional<double> numberBefore(std::string_view line, std::string_view unit) {
  const std::size_t at = line.find(unit);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t comma = line.rfind(',', at);
  const std::size_t from = comma == std::string_view::npos ? 0 : comma + 1;
  return textToReal(line.substr(from, at - from));
}

}  // namespace

double probedFrameRate(std::string_view report) {
  const auto rate = numberBefore(streamLine(report, "Video:"), " fps");
  return rate && *rate > 0 ? *rate : 0;
}

int probedAudioChannels(std::string_view report) {
  const std::string_view line = streamLine(report, "Audio:");
  if (line.empty()) return 0;
  if (line.find(" mono") != std::string_view::npos) return 1;
  if (line.find(" stereo") != std::string_view::npos) return 2;
  if (line.find(" 5.1") != std::string_view::npos) return 6;
  if (line.find(" 7.1") != std::string_view::npos) return 8;
  if (const auto count = numberBefore(line, " channels"); count && *count >= 1) return static_cast<int>(*count);
  return 2;
}

std::variant<std::int64_t, std::string> checkFitLimit(const FitCheckInputs& in) {
  const auto limit = fit::parseLimitText(in.limitText);
  if (const auto* message = std::get_if<std::string>(&limit)) return *message;
  fit::FitSource source;
  // Seconds with their hundredths: a short clip's budget depends on them.
  source.seconds = hhmmssSeconds(in.duration).value_or(0);
  if (in.duration.size() >= 11) source.seconds += textToReal(in.duration.substr(8, 3)).value_or(0);
  // The size as the conversion writes it: odd sides one less.
  source.width = textToInt16(in.widthText).value_or(0);
  source.height = textToInt16(in.heightText).value_or(0);
  source.width -= source.width % 2;
  source.height -= source.height % 2;
  const double probed = probedFrameRate(in.probeReport);
  source.frameRate = in.set == OptionSet::D ? 25 : (probed > 0 ? probed : 25);
  // Sets B and C ask for two channels; A and D keep the source's.
  const int channels = probedAudioChannels(in.probeReport);
  source.audioChannels = (in.set == OptionSet::B || in.set == OptionSet::C) && channels > 0 ? 2 : channels;
  const std::size_t dot = in.outputPath.find_last_of('.');
  const std::size_t slash = in.outputPath.find_last_of('/');
  const std::string container =
      dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : in.outputPath.substr(dot + 1);
  const fit::FitPlan plan = fit::planFit(std::get<std::int64_t>(limit), source, container);
  if (plan.verdict != fit::FitVerdict::Fits) return fit::refusalMessage(plan, source);
  return plan.limitBytes;
}

}  // namespace kx
