// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SIGTERM, SIGHUP and SIGINT as something an event loop can wait for: the
// handler only writes the signal's number to a pipe, whose read end the
// program watches (a self-pipe), so the shutdown itself runs as ordinary code
// on the thread of the event loop.

namespace kx {

/// Installs the handler for the three signals (once per process) and returns
/// the pipe's read end (non-blocking, close-on-exec; owned by this module), or
/// -1 when no pipe could be made, the signals then keeping their default.
int stopSignalPipe();

/// Reads what waits on the pipe: the number of the last signal that arrived,
/// 0 when none did.
int takeStopSignal();

}  // namespace kx
