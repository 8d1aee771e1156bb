// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The verdict lines every benchmark prints, in the one form bench/report reads:
//
//   verdict: holds | <figure name> | <what was measured> | <target>
//   verdict: MISSED | ...
//
// A benchmark prints one such line per figure it judges, and exits non-zero
// when any of them misses or when it could not measure at all. Targets can be
// moved out of reach with KX_BENCH_TARGET_SCALE (e.g. 0.01), so that a failing
// run can be produced on purpose: an "at most" limit is multiplied by the
// scale, an "at least" limit divided by it.

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace kxbench {

inline double targetScale() {
  const char* text = std::getenv("KX_BENCH_TARGET_SCALE");
  if (!text || !*text) return 1.0;
  char* end = nullptr;
  const double scale = std::strtod(text, &end);
  return end != text && scale > 0 ? scale : 1.0;
}

/// The limit of an "at most" target as this run judges it.
inline double atMost(double limit) { return limit * targetScale(); }
/// The limit of an "at least" target as this run judges it.
inline double atLeast(double limit) { return limit / targetScale(); }

/// Prints one verdict line; returns `holds`. Pipes in the texts become
/// slashes: they would split the row.
inline bool verdict(bool holds, const char* name, const std::string& figure, const std::string& target) {
  auto clean = [](std::string s) {
    std::replace(s.begin(), s.end(), '|', '/');
    return s;
  };
  std::printf("verdict: %s | %s | %s | %s\n", holds ? "holds" : "MISSED", clean(name).c_str(),
              clean(figure).c_str(), clean(target).c_str());
  std::fflush(stdout);
  return holds;
}

/// printf into a std::string.
inline std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
inline std::string format(const char* fmt, ...) {
  char buffer[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  return buffer;
}

/// The middle of a set of samples and its extremes.
struct Spread {
  double median = 0, min = 0, max = 0;
};

/// nullopt for an empty sample list: no figure at all, never a made-up one.
inline std::optional<Spread> spreadOf(std::vector<double> samples) {
  if (samples.empty()) return std::nullopt;
  std::sort(samples.begin(), samples.end());
  const std::size_t n = samples.size();
  const double middle = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
  return Spread{middle, samples.front(), samples.back()};
}

}  // namespace kxbench
