// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How long a conversion has left and how fast it goes, from the tool's time
// values and a clock. Plain arithmetic: the caller hands in both times, so the
// same numbers always give the same estimate.

#include <optional>
#include <string>

namespace kx {

struct TimeLeft {
  double seconds = 0;  // wall-clock seconds still to go
  double speed = 0;    // seconds of video converted per second of wall clock
};

class TimeLeftEstimator {
 public:
  /// `durationSeconds`: the video's length; 0 or less gives no estimate.
  /// `startSeconds`: the clock when the conversion started.
  TimeLeftEstimator(double durationSeconds, double startSeconds);

  /// The tool has reached `videoSeconds` at clock time `nowSeconds`. Values
  /// beyond the duration count as the duration; a value that goes back is
  /// ignored. A clock that goes back, or leaps further than a live tool ever
  /// stays silent, starts the rate's measure again from this sample.
  void sample(double videoSeconds, double nowSeconds);

  /// nullopt until the estimate is steady (some seconds of clock and some share
  /// of the work behind it). Time with no progress since the last advance
  /// counts as a slowdown, so a stalled tool shows its time left growing.
  std::optional<TimeLeft> estimate(double nowSeconds) const;

  /// How steady is steady, and how far back the rate looks.
  static constexpr double kSteadySeconds = 3.0;
  static constexpr double kSteadyShare = 0.02;
  static constexpr double kRateWindowSeconds = 10.0;
  /// A silence longer than this is a suspended machine or a jumped clock, not
  /// a slow tool (the tool reports several times a second).
  static constexpr double kLongestSilence = 60.0;

 private:
  double duration_;
  double lastClock_;    // clock of the last sample taken in the rate
  double lastVideo_ = 0;
  double measured_ = 0; // clock seconds the rate has been measured over
  double rate_ = 0;     // smoothed video seconds per clock second
};

/// "45 s left", "1 min 10 s left", "2 h 5 min left" (seconds rounded up, so
/// it reads 0 only at the end).
std::string timeLeftText(double seconds);

/// "2.4x real time" (one decimal).
std::string speedText(double speed);

}  // namespace kx

namespace kx {

/// What the bar's tooltip says while a run goes: "1 min 10 s left · 2.4x real
/// time", or "" before the estimate is steady.
std::string runTipText(const std::optional<TimeLeft>& estimate);

/// The window's title while a run goes: "37% · 1 min 10 s left — Kestrelix",
/// or "37% — Kestrelix" before the estimate is steady (UTF-8).
std::string runTitleText(int percent, const std::optional<TimeLeft>& estimate);

}  // namespace kx
