// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The warm grabber: many frame grabs of one video in one process that keeps
// the file open (common/grab_server_protocol.h says how it is spoken to).
// It runs in a process group of its own at a lower priority than a
// conversion, reopens the video when its path no longer names the file it
// holds, keeps the JPEGs of the last seconds it grabbed, and ends after
// `idleMs` without a request or when the window closes the request FIFO.

#include <string>

namespace kx::media {

/// How many grabbed seconds the server keeps.
inline constexpr std::size_t kGrabCacheSeconds = 30;

/// The server's nice value: below a conversion's (which runs at 0), yet
/// not so far below that a busy machine starves the preview.
inline constexpr int kGrabServerNice = 1;

/// Serves requests from the FIFO at `fifoPath` (removed once open); the
/// tool's exit code (0 when it ended idle or was closed).
int runGrabServer(const std::string& fifoPath, int idleMs);

}  // namespace kx::media
