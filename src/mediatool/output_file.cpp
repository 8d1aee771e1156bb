// SPDX-License-Identifier: GPL-3.0-or-later
#include "mediatool/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "mediatool/file_name.h"

namespace kx::media {
namespace {

// Cuts `text` to at most `size` bytes without splitting a UTF-8 sequence.
std::string cut(const std::string& text, std::size_t size) {
  if (text.size() <= size) return text;
  while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
  return text.substr(0, size);
}

constexpr std::string_view kWorkMark = ".kx-";
constexpr std::size_t kWorkRandom = 6;

// Flushes the folder that holds `path`, so that a rename in it is on the disk.
void syncFolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const UniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) fsync(fd.get());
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
  const FileNameParts parts = splitFileName(path);
  char* real = realpath(parts.folder.empty() ? "." : parts.folder.c_str(), nullptr);
  if (!real) return path;
  std::string folder(real);
  free(real);
  if (folder.back() != '/') folder += '/';
  return folder + parts.stem + parts.extension;
}

bool WorkFile::stillNamed() const {
  struct stat named {}, held {};
  return lstat(path.c_str(), &named) == 0 && fstat(fd.get(), &held) == 0 && named.st_dev == held.st_dev &&
         named.st_ino == held.st_ino;
}

std::optional<WorkFile> makeWorkFile(const std::string& finalPath) {
  const FileNameParts parts = splitFileName(finalPath);
  const std::string mark = std::string(kWorkMark) + std::string(kWorkRandom, 'X');
  // The name must fit in one directory entry with the dot, mark and extension.
  const std::size_t room = NAME_MAX - 1 - mark.size() - parts.extension.size();
  if (parts.extension.size() + mark.size() + 2 > NAME_MAX) {
    errno = ENAMETOOLONG;
    return std::nullopt;
  }
  WorkFile work;
  work.path = parts.folder + "." + cut(parts.stem + parts.extension, room) + mark + parts.extension;
  work.fd.reset(mkostemps(work.path.data(), static_cast<int>(parts.extension.size()), O_CLOEXEC));
  if (!work.fd) return std::nullopt;
  // mkostemps makes the file 0600; the result is the user's video, so it
  // takes the mode any file they make gets. Nobody else can have the new
  // file yet, so the lock is taken at once.
  if (fchmod(work.fd.get(), 0666 & ~currentUmask()) != 0 || flock(work.fd.get(), LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    unlink(work.path.c_str());
    errno = error;
    return std::nullopt;
  }
  return work;
}

std::optional<std::string> finalNameOfWorkFile(const std::string& name) {
  if (name.size() < 2 || name[0] != '.') return std::nullopt;
  const std::size_t markAt = name.rfind(kWorkMark);
  if (markAt == std::string::npos || markAt < 2) return std::nullopt;
  const std::size_t extensionAt = markAt + kWorkMark.size() + kWorkRandom;
  if (extensionAt > name.size()) return std::nullopt;
  const std::string extension = name.substr(extensionAt);
  std::string finalName = name.substr(1, markAt - 1);
  if (extension.empty()) return finalName;
  if (extension[0] != '.') return std::nullopt;
  // A long name was cut before its mark: the extension is still the final one's.
  if (!finalName.ends_with(extension)) finalName += extension;
  return finalName;
}

bool placeFinished(const WorkFile& workFile, const std::string& finalPath) {
  if (fsync(workFile.fd.get()) != 0) return false;
  if (!workFile.stillNamed()) {
    errno = ESTALE;
    return false;
  }
  if (rename(workFile.path.c_str(), finalPath.c_str()) != 0) return false;
  syncFolderOf(finalPath);
  return true;
}

std::string stoppedName(const std::string& finalPath, int n) {
  const FileNameParts parts = splitFileName(finalPath);
  const std::string mark = n <= 1 ? " (stopped)" : " (stopped " + std::to_string(n) + ")";
  return parts.folder + parts.stem + mark + parts.extension;
}

std::optional<std::string> placeStopped(const std::string& workFile, const std::string& finalPath,
                                        FinalName finalName) {
  constexpr int kTries = 100;
  for (int n = finalName == FinalName::Never ? 1 : 0; n <= kTries; ++n) {
    const std::string target = n == 0 ? finalPath : stoppedName(finalPath, n);
    if (moveWithoutReplacing(workFile, target)) return target;
    if (errno != EEXIST) break;
  }
  unlink(workFile.c_str());
  return std::nullopt;
}

}  // namespace kx::media
