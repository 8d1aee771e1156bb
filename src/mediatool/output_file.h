// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a conversion writes while it runs, and how its file is put in place.
// FFmpeg writes a hidden file of its own beside the final name; the file takes
// the final name only once it is finished, so an earlier result is replaced
// only by a finished one, and two conversions never write the same file.

#include <optional>
#include <string>

#include "common/unique_fd.h"

namespace kx::media {

/// `path` with its folder resolved to the real folder (links followed), the
/// file name kept as it is: what the run goes on using, so that the folder
/// stays the same even if a link on the way is removed or replaced while the
/// conversion runs. `path` itself when its folder cannot be resolved.
std::string withRealFolder(const std::string& path);

/// The hidden file a conversion writes: its name, and a descriptor open for
/// reading and writing that holds an exclusive lock (flock) for as long as
/// the tool runs. FFmpeg writes through that descriptor, never by name, so a
/// name swapped in the folder cannot turn its writes elsewhere; the lock tells
/// a later start whether the file's tool is gone.
struct WorkFile {
  std::string path;
  UniqueFd fd;
  /// True while `path` still names the file of `fd`.
  bool stillNamed() const;
};

/// Makes a new, empty, hidden file in the folder of `finalPath` (created with
/// O_EXCL, so never an existing file or a link), whose name ends with the
/// final name's extension so that FFmpeg picks the same muxer: ".resized-
/// Trip.mp4.kx-Ab3dE9.avi" for "resized-Trip.mp4.avi". nullopt with errno set
/// when the folder takes no new file.
std::optional<WorkFile> makeWorkFile(const std::string& finalPath);

/// The final name a work file's name stands for ("resized-Trip.mp4.avi" for
/// ".resized-Trip.mp4.kx-Ab3dE9.avi"); nullopt for any other name.
std::optional<std::string> finalNameOfWorkFile(const std::string& name);

/// A finished conversion: the work file, flushed to the disk, becomes the
/// final name, replacing what was there (a file, or a link, never what a link
/// points to), and the folder is flushed too, so that a crash right after
/// never leaves an empty file where the earlier result was. Refused (ESTALE)
/// when the work file's name no longer names its file.
bool placeFinished(const WorkFile& workFile, const std::string& finalPath);

/// "resized-Trip.mp4 (stopped).avi" for "resized-Trip.mp4.avi" (n = 1),
/// "resized-Trip.mp4 (stopped 2).avi" for n = 2: the mark goes before the
/// last extension so that the file still opens with the right player.
std::string stoppedName(const std::string& finalPath, int n);

/// A stopped conversion's partial file: under the final name when nothing of
/// that name exists, else under the first free stoppedName. An existing file
/// is never replaced, whatever runs beside us. The placed path, or nullopt
/// (the work file is then removed).
/// With FinalName::Never, only a stoppedName is taken: a file that must not
/// pass for the finished result.
enum class FinalName { MayTake, Never };
std::optional<std::string> placeStopped(const std::string& workFile, const std::string& finalPath,
                                        FinalName finalName = FinalName::MayTake);

}  // namespace kx::media
