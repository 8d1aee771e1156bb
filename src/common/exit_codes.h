// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The exit codes the runner, the window and the media tool agree on beyond a
// program's own 0 and 1.

#include <cstdint>

namespace kx {

/// A program that could not be started, as a shell reports it. Written by a
/// child that failed between fork and exec (process/child_process.cpp) and by
/// the media tool when it could not start ffmpeg or wait for it; the media
/// tool reads it back from its own child to say why.
inline constexpr int kNotStarted = 127;

/// A child ended by signal N reports kEndedBySignal + N, the shells'
/// convention. Written by the runner (process/child_process.cpp, and so by the
/// media tool's wait); read by the conversion's verdict
/// (conversion/conversion_outcome.cpp).
inline constexpr int kEndedBySignal = 128;

/// The runner's result while the child still runs (Windows' STILL_ACTIVE).
/// Written by process/console_capture.cpp; read by the conversion's verdict,
/// for which it is no failure.
inline constexpr std::int32_t kStillActive = 259;

}  // namespace kx
