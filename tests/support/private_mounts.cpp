// SPDX-License-Identifier: GPL-3.0-or-later
#include "private_mounts.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kxtest {
namespace {

namespace fs = std::filesystem;

bool within(const fs::path& path, const fs::path& folder) {
  const std::string inner = path.string(), outer = folder.string();
  return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 && inner[outer.size()] == '/';
}

// The run's own trees under `place`, by their real paths, none inside another:
// the sources, the build (the application folder's parent), the scratch
// folder, where skips and sanitizer reports are written.
std::vector<fs::path> treesUnder(const fs::path& place) {
  const std::pair<const char*, bool> kTrees[] = {
      {"KX_SOURCE_DIR", false}, {"KX_APP_DIR", true},           {"KX_TEST_TMP", false},
      {"KX_SKIP_RECORDS", true}, {"KX_SANITIZER_REPORTS", false},
  };
  std::vector<fs::path> found;
  for (const auto& [name, itsFolder] : kTrees) {
    const char* value = std::getenv(name);
    std::error_code ec;
    const fs::path given = value ? fs::path(value) : fs::path();
    const fs::path tree = value ? fs::canonical(itsFolder ? given.parent_path() : given, ec) : fs::path();
    if (!value || ec || !within(tree, place)) continue;
    std::erase_if(found, [&](const fs::path& other) { return within(other, tree); });
    bool covered = false;
    for (const fs::path& other : found) covered = covered || other == tree || within(tree, other);
    if (!covered) found.push_back(tree);
  }
  return found;
}

bool writeFile(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  const bool written = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (fd >= 0) close(fd);
  return written;
}

}  // namespace

bool enterPrivateMounts() {
  // Root makes a mount namespace outright; anyone else by way of a user
  // namespace of their own, where the kernel allows one, in which they keep
  // their own ids (unmapped, they could create no file).
  if (geteuid() == 0) {
    if (unshare(CLONE_NEWNS) != 0) return false;
  } else {
    const std::string uid = std::to_string(geteuid()), gid = std::to_string(getegid());
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !writeFile("/proc/self/setgroups", "deny") ||
        !writeFile("/proc/self/uid_map", uid + " " + uid + " 1") ||
        !writeFile("/proc/self/gid_map", gid + " " + gid + " 1"))
      return false;
  }
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool mountEmpty(const std::string& place, bool readOnly) {
  std::error_code ec;
  const fs::path real = fs::canonical(place, ec);
  if (ec) return false;
  // Each tree is held open before the tmpfs hides it, and mounted back from
  // that handle.
  std::vector<std::pair<fs::path, int>> kept;
  bool ok = true;
  for (const fs::path& tree : treesUnder(real)) {
    const int fd = open(tree.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ok = ok && fd >= 0;
    if (fd >= 0) kept.emplace_back(tree, fd);
  }
  ok = ok && mount("tmpfs", real.c_str(), "tmpfs", 0, "mode=1777") == 0;
  for (const auto& [tree, fd] : kept) {
    const std::string handle = "/proc/self/fd/" + std::to_string(fd);
    if (ok) fs::create_directories(tree, ec);
    ok = ok && !ec && mount(handle.c_str(), tree.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0;
    close(fd);
  }
  return ok && (!readOnly || makeReadOnly(real.string()));
}

bool makeReadOnly(const std::string& place) {
  // The mount's own read-only flag: a user namespace may set it where it may
  // not remount the file system itself.
  return mount(nullptr, place.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

}  // namespace kxtest
