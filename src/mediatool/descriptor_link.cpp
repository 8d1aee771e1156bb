// SPDX-License-Identifier: GPL-3.0-or-later
#include "mediatool/descriptor_link.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "mediatool/file_name.h"

namespace kx::media {
namespace {

// $XDG_RUNTIME_DIR when it is this user's own folder that nobody else may
// enter, else /tmp (mkdtemp makes a folder only we can use either way).
std::string privateRoot() {
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  if (runtime && runtime[0] == '/' && lstat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
      (st.st_mode & 0077) == 0)
    return runtime;
  return "/tmp";
}

}  // namespace

std::optional<DescriptorLink> DescriptorLink::make(const std::string& path, int fd) {
  const std::string name = baseName(path);
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    errno = EINVAL;
    return std::nullopt;
  }
  std::string folder = privateRoot() + "/kx-output-XXXXXX";
  if (!mkdtemp(folder.data())) return std::nullopt;
  std::string linkPath = folder + "/" + name;
  if (symlink(("/dev/fd/" + std::to_string(fd)).c_str(), linkPath.c_str()) != 0) {
    const int error = errno;
    rmdir(folder.c_str());
    errno = error;
    return std::nullopt;
  }
  return DescriptorLink(std::move(folder), std::move(linkPath));
}

DescriptorLink::DescriptorLink(DescriptorLink&& other) noexcept
    : folder_(std::exchange(other.folder_, {})), path_(std::exchange(other.path_, {})) {}

DescriptorLink::~DescriptorLink() {
  if (path_.empty()) return;
  unlink(path_.c_str());
  rmdir(folder_.c_str());
}

}  // namespace kx::media
