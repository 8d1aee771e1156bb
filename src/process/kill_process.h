// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <chrono>
#include <functional>
#include <string_view>

#include "common/tool_protocol.h"

namespace kx {

/// How long a tool ended by Stop, by the window's close or by a replacing
/// conversion may take to finish its file after SIGTERM before it is killed.
/// Longer than the media tool's own limit for FFmpeg, so the tool always gets
/// to put its file in place.
inline constexpr std::chrono::milliseconds kToolEndGrace{protocol::kToolStopLimitMs};
/// How long a killed process is waited for (one held in an uninterruptible
/// call ends only when the call returns).
inline constexpr std::chrono::milliseconds kKilledEndLimit{2000};

/// Sends SIGKILL to every descendant of the calling process (its children,
/// their children, and so on) whose executable file name ends with `name`,
/// letter case ignored. Processes this program did not start are never
/// touched, whatever their name. "" does nothing. Processes that cannot be
/// signalled are left alone; nothing is reported and nothing is waited for.
/// Each is signalled through a pidfd opened before it was checked, so a
/// number reused meanwhile is never signalled.
void KillProcess(std::string_view name);

/// Ends the same processes as KillProcess, but as Stop and the close do:
/// SIGTERM, then at most `grace` for all of them to exit, then SIGKILL for
/// those still running and a wait of at most kKilledEndLimit. Returns once
/// they are gone (or the limits passed), so no tool of ours still writes
/// when it returns. Does not pump events.
void EndProcesses(std::string_view name, std::chrono::milliseconds grace);

/// Ends tool processes by name: EndProcesses with kToolEndGrace, or what a
/// test puts in its place to see which names are ended and how often.
using EndByName = std::function<void(std::string_view name)>;

/// Ends this program's media tools, the converter's name first, then the
/// probe's: each through `endByName`, or EndProcesses with kToolEndGrace
/// when it is empty.
void EndMediaTools(const EndByName& endByName);

}  // namespace kx
