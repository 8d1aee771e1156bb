// SPDX-License-Identifier: GPL-3.0-or-later
#include "mediatool/leftover_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "common/unique_fd.h"
#include "mediatool/output_file.h"

namespace kx::media {
namespace {

// Lists every entry, "." and ".." included. The list is empty when the folder cannot be opened.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) return names;
  while (const dirent* entry = readdir(dir.get())) names.emplace_back(entry->d_name);
  return names;
}

// Two stats name the same file when device and inode match, whatever its name.
bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

bool holdsWorkFileNames(const std::string& folder) {
  for (const std::string& name : namesIn(folder))
    if (finalNameOfWorkFile(name)) return true;
  return false;
}

std::vector<LeftoverOutcome> tidyLeftovers(const std::string& folder,
                                           const std::function<bool(int fd, const std::string& name)>& plays) {
  std::vector<LeftoverOutcome> outcomes;
  // An empty folder stays "", so names are taken relative to the working folder. Only a missing
  // trailing slash is added.
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  for (const std::string& name : namesIn(folder)) {
    const std::optional<std::string> finalName = finalNameOfWorkFile(name);
    if (!finalName) continue;
    const std::string path = prefix + name;
    // O_NOFOLLOW refuses a symbolic link at the name. O_NONBLOCK keeps the open from hanging on a
    // FIFO.
    const UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat held {};
    if (!fd || fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != geteuid()) continue;
    // Held by a tool or its FFmpeg: a conversion still runs, or still finishes.
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    struct stat named {};
    // After locking, the name must still be the file that was opened; otherwise it was renamed or
    // replaced meanwhile.
    if (lstat(path.c_str(), &named) != 0 || !sameFile(named, held)) continue;

    const std::string finalPath = prefix + *finalName;
    struct stat output {};
    // Both names can hold one file when a hard-link move stopped before removing the old name.
    const bool outputHoldsIt = lstat(finalPath.c_str(), &output) == 0 && sameFile(output, held);
    LeftoverOutcome outcome{path, {}};
    // The lock stays held while plays runs. It is released when fd closes at the end of the
    // iteration.
    if (plays(fd.get(), name)) {
      if (outputHoldsIt) {
        unlink(path.c_str());
        outcome.keptAs = finalPath;
      } else if (const auto placed = placeStopped(path, finalPath)) {
        outcome.keptAs = *placed;
      }
    } else {
      // The output name is removed only when it is this same file, so another file there stays.
      if (outputHoldsIt) unlink(finalPath.c_str());
      unlink(path.c_str());
    }
    outcomes.push_back(outcome);
  }
  return outcomes;
}

}  // namespace kx::media
