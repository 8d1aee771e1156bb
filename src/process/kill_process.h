#pragma once
#include <functional>
#include <string_view>

namespace kx {

/// Sends SIGKILL to every descendant of the calling process (its children,
/// their children, and so on) whose executable file name ends with `name`,
/// letter case ignored. Processes this program did not start are never
/// touched, whatever their name. "" does nothing. Processes that cannot be
/// signalled are left alone; nothing is reported and nothing is waited for.
void KillProcess(std::string_view name);

/// Ends tool processes by name: KillProcess, or what a test puts in its place
/// to see which names are ended and how often.
using EndByName = std::function<void(std::string_view name)>;

/// Ends this program's media tools, the converter's name first, then the
/// probe's: each through `endByName`, or KillProcess when it is empty.
void EndMediaTools(const EndByName& endByName);

}  // namespace kx
