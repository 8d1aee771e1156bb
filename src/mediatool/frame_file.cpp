// SPDX-License-Identifier: GPL-3.0-or-later
#include "mediatool/frame_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "common/text.h"

namespace kx::media {
namespace {

constexpr std::string_view kSuffix = ".part";
// The count of characters mkostemps fills in for its XXXXXX template.
constexpr std::size_t kUniqueLength = 6;  // mkstemps' XXXXXX

struct Split {
  std::string folder;  // "" for the current folder, else ending in "/"
  std::string base;
};

Split splitPath(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  // "a/b.jpg" gives {"a/", "b.jpg"}, and "b.jpg" gives {"", "b.jpg"}.
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// Only ESRCH counts as gone. A process that exists but cannot be signalled still counts as alive,
// so its file stays.
bool processGone(long pid) { return pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

}  // namespace

// This matches the names replaceFrameFile makes: "." base "." pid "." six characters ".part". The
// pid is 1 to 10 digits, and the six characters hold no '.' or '/'. For base "shot.jpg",
// ".shot.jpg.4242.aB3xYz.part" gives pid 4242.
bool isFrameTemporaryName(std::string_view name, std::string_view base, long& pid) {
  const std::size_t head = 1 + base.size() + 1;  // "." base "."
  if (name.size() < head + 1 + 1 + kUniqueLength + kSuffix.size()) return false;
  if (name[0] != '.' || name.substr(1, base.size()) != base || name[head - 1] != '.') return false;
  if (name.substr(name.size() - kSuffix.size()) != kSuffix) return false;
  const std::string_view middle = name.substr(head, name.size() - head - kSuffix.size());
  // "<pid>.<unique>"
  if (middle.size() < kUniqueLength + 2 || middle[middle.size() - kUniqueLength - 1] != '.') return false;
  const std::string_view digits = middle.substr(0, middle.size() - kUniqueLength - 1);
  if (digits.empty() || digits.size() > 10) return false;
  long value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  for (const char c : middle.substr(middle.size() - kUniqueLength)) {
    if (c == '/' || c == '.') return false;
  }
  pid = value;
  return true;
}

// The folder is opened once, and every stat and unlink is made relative to that descriptor. The
// names are collected first and removed only after reading ends, so readdir does not run over a
// folder being changed.
void removeStaleFrameTemporaries(const std::string& path) {
  const Split split = splitPath(path);
  if (split.base.empty()) return;
  const std::string folder = split.folder.empty() ? "." : split.folder;
  const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return;
  DIR* dir = fdopendir(dirFd);
  if (!dir) {
    close(dirFd);
    return;
  }
  std::vector<std::string> stale;
  while (const dirent* entry = readdir(dir)) {
    long pid = 0;
    if (!isFrameTemporaryName(entry->d_name, split.base, pid) || !processGone(pid)) continue;
    struct stat st {};
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // Someone else's file, or a link, is not ours to remove.
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
    stale.emplace_back(entry->d_name);
  }
  for (const std::string& name : stale) unlinkat(dirfd(dir), name.c_str(), 0);
  closedir(dir);
}

// The data goes to a hidden temporary beside the target, which is then renamed over it, so the
// path holds either the old file or the whole new one. The pid in the name lets
// removeStaleFrameTemporaries clear what a dead run left. On any failure the temporary is unlinked
// and the path stays untouched.
bool replaceFrameFile(const std::string& path, const std::string& data) {
  const Split split = splitPath(path);
  std::string temp = split.folder + "." + split.base + "." + std::to_string(getpid()) + ".XXXXXX" +
                     std::string(kSuffix);
  // mkostemps creates with O_CREAT|O_EXCL, which never follows a link at the
  // name, and tries other names while one is taken.
  const int fd = mkostemps(temp.data(), static_cast<int>(kSuffix.size()), O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = writeAll(fd, data);
  // Closed by hand: a failed close can mean a failed write.
  const bool closed = close(fd) == 0;
  if (!written || !closed || rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace kx::media
