// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/time_left.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kx {

TimeLeftEstimator::TimeLeftEstimator(double durationSeconds, double startSeconds)
    : duration_(durationSeconds > 0 && std::isfinite(durationSeconds) ? durationSeconds : 0),
      lastClock_(startSeconds) {}

void TimeLeftEstimator::sample(double videoSeconds, double nowSeconds) {
  if (duration_ <= 0 || !std::isfinite(videoSeconds) || !std::isfinite(nowSeconds)) return;
  const double video = std::clamp(videoSeconds, lastVideo_, duration_);
  const double dt = nowSeconds - lastClock_;
  if (dt < 0 || dt > kLongestSilence) {
    // The interval means nothing: keep the rate learnt so far, measure anew.
    lastClock_ = nowSeconds;
    lastVideo_ = video;
    return;
  }
  if (dt == 0) {
    lastVideo_ = video;
    return;
  }
  const double chunkRate = (video - lastVideo_) / dt;
  // An average over the last few seconds of clock, weighted by time: one
  // quick or slow chunk moves it little. Until the window is full, it is the
  // plain average since the start.
  measured_ += dt;
  const double weight = measured_ < kRateWindowSeconds ? dt / measured_ : 1.0 - std::exp(-dt / kRateWindowSeconds);
  rate_ += (chunkRate - rate_) * weight;
  lastVideo_ = video;
  lastClock_ = nowSeconds;
}

std::optional<TimeLeft> TimeLeftEstimator::estimate(double nowSeconds) const {
  if (duration_ <= 0) return std::nullopt;
  if (measured_ < kSteadySeconds || lastVideo_ < kSteadyShare * duration_) return std::nullopt;
  // Silence since the last sample counts as chunks of no progress.
  const double silent = std::clamp(nowSeconds - lastClock_, 0.0, kLongestSilence);
  const double rate = rate_ * std::exp(-silent / kRateWindowSeconds);
  const double left = duration_ - lastVideo_;
  if (left <= 0) return TimeLeft{0, rate};
  if (rate <= 0) return std::nullopt;
  return TimeLeft{left / rate, rate};
}

std::string timeLeftText(double seconds) {
  const long total = std::max(0L, static_cast<long>(std::ceil(seconds)));
  char text[64];
  if (total >= 3600) {
    const long minutes = (total + 59) / 60;
    std::snprintf(text, sizeof text, "%ld h %ld min left", minutes / 60, minutes % 60);
  } else if (total >= 60) {
    std::snprintf(text, sizeof text, "%ld min %ld s left", total / 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld s left", total);
  }
  return text;
}

std::string speedText(double speed) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1fx real time", std::max(0.0, speed));
  return text;
}

}  // namespace kx

namespace kx {

std::string runTipText(const std::optional<TimeLeft>& estimate) {
  if (!estimate) return {};
  return timeLeftText(estimate->seconds) + " \u00b7 " + speedText(estimate->speed);
}

std::string runTitleText(int percent, const std::optional<TimeLeft>& estimate) {
  std::string title = std::to_string(percent) + "%";
  if (estimate) title += " \u00b7 " + timeLeftText(estimate->seconds);
  return title + " \u2014 Kestrelix";
}

}  // namespace kx
