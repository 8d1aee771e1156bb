#include "platform/alias_prune.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace kx {
namespace {

std::mutex holdLock;
int holdFd = -1;  // kept open for the life of the process

int lockOf(const std::string& folder) {
  return open((folder + "/.in-use").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

bool flockRetrying(int fd, int operation) {
  while (flock(fd, operation) != 0)
    if (errno != EINTR) return false;
  return true;
}

}  // namespace

bool holdAliasFolder(const std::string& folder) {
  const std::lock_guard<std::mutex> hold(holdLock);
  if (holdFd >= 0) return true;
  if (folder.empty()) return false;
  const int fd = lockOf(folder);
  if (fd < 0) return false;
  if (!flockRetrying(fd, LOCK_SH)) {
    close(fd);
    return false;
  }
  holdFd = fd;
  return true;
}

int pruneAliasFolder(const std::string& folder) {
  if (!holdAliasFolder(folder)) return 0;
  const std::lock_guard<std::mutex> hold(holdLock);
  // Our shared hold becomes exclusive only when no other program holds one.
  const bool alone = flock(holdFd, LOCK_EX | LOCK_NB) == 0;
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
  if (alone) flockRetrying(holdFd, LOCK_SH);
  return removed;
}

}  // namespace kx
