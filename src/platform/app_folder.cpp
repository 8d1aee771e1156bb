// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/app_folder.h"

#include <unistd.h>

#include <algorithm>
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

std::vector<std::string> plainFilesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    std::error_code typeError;
    if (name.front() != '.' && it->is_regular_file(typeError)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kx
