// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The words of the desktop notice sent when a conversion ends out of sight.

#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

/// A file size as people read it, in powers of 1000: "900 bytes", "512 kB",
/// "3.2 MB", "41 MB", "1.3 GB".
std::string fileSizeText(std::uintmax_t bytes);

/// "resized-Trip.mp4.avi — 41 MB (was 312 MB)" (UTF-8; the name as given).
std::string finishedNoticeBody(std::string_view outputName, std::uintmax_t outputBytes,
                               std::uintmax_t videoBytes);

/// "resized-Trip.mp4 — 24.6 MB of 25 MB": a conversion that had to fit in a
/// size says the size it reached and the limit.
std::string fittedNoticeBody(std::string_view outputName, std::uintmax_t outputBytes, std::int64_t limitBytes);

inline constexpr const char* kFinishedNoticeSummary = "Conversion finished";
inline constexpr const char* kFailedNoticeSummary = "Conversion failed";

}  // namespace kx
