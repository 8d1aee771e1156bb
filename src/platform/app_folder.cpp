// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/app_folder.h"

#include <unistd.h>

#include <filesystem>

namespace kx {

std::string applicationFolder() {
  std::string exe(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= exe.size()) {
    // No /proc: the program's folder cannot be known; the working folder is the
    // best guess left.
    std::error_code ec;
    return std::filesystem::current_path(ec).string();
  }
  exe.resize(static_cast<std::size_t>(n));
  constexpr std::string_view deleted = " (deleted)";  // the program was replaced while running
  if (exe.ends_with(deleted)) exe.resize(exe.size() - deleted.size());
  return std::filesystem::path(exe).parent_path().string();
}

}  // namespace kx
