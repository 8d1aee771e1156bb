// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/alias_prune.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

namespace kx {
namespace {

struct Hold {
  std::string folder;
  int fd;  // kept open, and so locked, for the life of the process
};
std::mutex holdLock;
std::vector<Hold> holds;

int lockOf(const std::string& folder) {
  return open((folder + "/.in-use").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// Open-file-description locks: they belong to the descriptor, not the
// process, and a refused change from shared to exclusive keeps the shared lock
// (flock would drop it first).
bool lockWhole(int fd, short type, bool wait) {
  struct flock whole {};
  whole.l_type = type;
  whole.l_whence = SEEK_SET;
  while (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &whole) != 0)
    if (errno != EINTR) return false;
  return true;
}

// The hold's descriptor for `folder`, taken on first use; -1 when it cannot be.
// Caller holds holdLock.
int heldFd(const std::string& folder) {
  for (const Hold& hold : holds)
    if (hold.folder == folder) return hold.fd;
  if (folder.empty()) return -1;
  const int fd = lockOf(folder);
  if (fd < 0) return -1;
  if (!lockWhole(fd, F_RDLCK, true)) {
    close(fd);
    return -1;
  }
  try {
    holds.push_back({folder, fd});
  } catch (...) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool holdAliasFolder(const std::string& folder) {
  const std::lock_guard<std::mutex> hold(holdLock);
  return heldFd(folder) >= 0;
}

int pruneAliasFolder(const std::string& folder) {
  const std::lock_guard<std::mutex> hold(holdLock);
  const int holdFd = heldFd(folder);
  if (holdFd < 0) return 0;
  // Our shared hold becomes exclusive only when no other program holds one.
  const bool alone = lockWhole(holdFd, F_WRLCK, false);
  int removed = 0;
  if (DIR* dir = opendir(folder.c_str())) {
    const int dirFd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
      struct stat link {};
      if (fstatat(dirFd, entry->d_name, &link, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(link.st_mode)) continue;
      struct stat target {};
      const bool dangling = fstatat(dirFd, entry->d_name, &target, 0) != 0 && errno == ENOENT;
      if ((alone || dangling) && unlinkat(dirFd, entry->d_name, 0) == 0) ++removed;
    }
    closedir(dir);
  }
  if (alone) lockWhole(holdFd, F_RDLCK, true);
  return removed;
}

}  // namespace kx
