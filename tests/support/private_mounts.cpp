// SPDX-License-Identifier: GPL-3.0-or-later
#include "private_mounts.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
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

// The id the kernel shows for ids a user namespace does not map.
unsigned overflowId(const char* file) {
  const int fd = open(file, O_RDONLY | O_CLOEXEC);
  char text[16] = {};
  const ssize_t n = fd >= 0 ? read(fd, text, sizeof text - 1) : -1;
  if (fd >= 0) close(fd);
  return n > 0 ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : 65534;
}

}  // namespace

bool enterPrivateMounts() {
  // Root makes a mount namespace outright; anyone else by way of a user
  // namespace of their own, where the kernel allows one, in which they keep
  // their own ids (unmapped, they could create no file). The one exception is
  // the overflow user (nobody): every file of another user shows as the
  // overflow user's in the namespace, so there it takes the id below it, and
  // others' files stay others'.
  if (geteuid() == 0) {
    if (unshare(CLONE_NEWNS) != 0) return false;
  } else {
    const auto inside = [](unsigned id, const char* overflowFile) {
      return id == overflowId(overflowFile) ? id - 1 : id;
    };
    const unsigned uid = geteuid(), gid = getegid();
    const std::string uidMap = std::to_string(inside(uid, "/proc/sys/kernel/overflowuid")) + " " +
                               std::to_string(uid) + " 1";
    const std::string gidMap = std::to_string(inside(gid, "/proc/sys/kernel/overflowgid")) + " " +
                               std::to_string(gid) + " 1";
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !writeFile("/proc/self/setgroups", "deny") ||
        !writeFile("/proc/self/uid_map", uidMap) || !writeFile("/proc/self/gid_map", gidMap))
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

bool makeSomeoneElsesFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0) return false;
  if (geteuid() == 0) return chown(path.c_str(), 65533, 65533) == 0;
  // A small folder of root's that every system has; "/" as the last resort.
  for (const char* theirs : {"/mnt", "/srv", "/opt", "/media", "/"}) {
    struct stat st {};
    if (stat(theirs, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid != geteuid())
      return mount(theirs, path.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0;
  }
  return false;
}

}  // namespace kxtest
