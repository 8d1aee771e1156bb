// SPDX-License-Identifier: GPL-3.0-or-later
#include "mediatool/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kx::media {
namespace {

struct NameParts {
  std::string folder;     // with its trailing '/', "" for the working folder
  std::string stem;       // the file name up to its last extension
  std::string extension;  // ".avi", or "" when the name has none
};

NameParts split(const std::string& path) {
  NameParts parts;
  const std::size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  parts.folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::size_t dot = name.find_last_of('.');
  // A leading dot starts a hidden name, not an extension.
  if (dot == std::string::npos || dot == 0) {
    parts.stem = name;
  } else {
    parts.stem = name.substr(0, dot);
    parts.extension = name.substr(dot);
  }
  return parts;
}

// Cuts `text` to at most `size` bytes without splitting a UTF-8 sequence.
std::string cut(const std::string& text, std::size_t size) {
  if (text.size() <= size) return text;
  while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
  return text.substr(0, size);
}

// Moves `from` to `to` only when nothing is called `to`: one atomic call where
// the file system offers it, else a hard link (which fails on any existing
// name) and the removal of the old name.
bool moveWithoutReplacing(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (link(from.c_str(), to.c_str()) != 0) return false;
  unlink(from.c_str());
  return true;
}

// The process's umask. Reading it means setting it for a moment, which is
// safe here: the media tool runs on one thread.
mode_t currentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

std::string withRealFolder(const std::string& path) {
  const NameParts parts = split(path);
  char* real = realpath(parts.folder.empty() ? "." : parts.folder.c_str(), nullptr);
  if (!real) return path;
  std::string folder(real);
  free(real);
  if (folder.back() != '/') folder += '/';
  return folder + parts.stem + parts.extension;
}

std::optional<std::string> makeWorkFile(const std::string& finalPath) {
  const NameParts parts = split(finalPath);
  constexpr std::string_view mark = ".kx-XXXXXX";
  // The name must fit in one directory entry with the dot, mark and extension.
  const std::size_t room = NAME_MAX - 1 - mark.size() - parts.extension.size();
  if (parts.extension.size() + mark.size() + 2 > NAME_MAX) {
    errno = ENAMETOOLONG;
    return std::nullopt;
  }
  std::string name = parts.folder + "." + cut(parts.stem + parts.extension, room) + std::string(mark) +
                     parts.extension;
  const int fd = mkostemps(name.data(), static_cast<int>(parts.extension.size()), O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // mkostemps makes the file 0600; the result is the user's video, so it
  // takes the mode any file they make gets.
  const int changed = fchmod(fd, 0666 & ~currentUmask());
  const int error = errno;
  close(fd);
  if (changed != 0) {
    unlink(name.c_str());
    errno = error;
    return std::nullopt;
  }
  return name;
}

bool placeFinished(const std::string& workFile, const std::string& finalPath) {
  return rename(workFile.c_str(), finalPath.c_str()) == 0;
}

std::string stoppedName(const std::string& finalPath, int n) {
  const NameParts parts = split(finalPath);
  const std::string mark = n <= 1 ? " (stopped)" : " (stopped " + std::to_string(n) + ")";
  return parts.folder + parts.stem + mark + parts.extension;
}

std::optional<std::string> placeStopped(const std::string& workFile, const std::string& finalPath) {
  constexpr int kTries = 100;
  for (int n = 0; n <= kTries; ++n) {
    const std::string target = n == 0 ? finalPath : stoppedName(finalPath, n);
    if (moveWithoutReplacing(workFile, target)) return target;
    if (errno != EEXIST) break;
  }
  unlink(workFile.c_str());
  return std::nullopt;
}

}  // namespace kx::media
