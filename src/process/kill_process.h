#pragma once
#include <string_view>

namespace kx {

/// Sends SIGKILL to every process whose executable file name ends with `name`,
/// letter case ignored. "" does nothing. Processes that cannot be signalled are
/// left alone; nothing is reported and nothing is waited for.
void KillProcess(std::string_view name);

}  // namespace kx
