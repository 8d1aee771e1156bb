// SPDX-License-Identifier: GPL-3.0-or-later
#include "mediatool/file_name.h"

#include "common/text.h"

namespace kx::media {

// The folder keeps its closing slash, and the extension is cut at the file name's last dot only,
// never at a dot in a folder. So "a.d/tape.tar.gz" gives folder "a.d/", stem "tape.tar" and
// extension ".gz", and "/v/.mp4" gives stem "" and extension ".mp4".
FileNameParts splitFileName(std::string_view path) {
  FileNameParts parts;
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (slash != std::string_view::npos) parts.folder = std::string(path.substr(0, slash + 1));
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos) {
    parts.stem = std::string(name);
  } else {
    parts.stem = std::string(name.substr(0, dot));
    parts.extension = std::string(name.substr(dot));
  }
  return parts;
}

std::string baseName(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// A name ending in a dot has the extension ".", which gives "" here.
std::string extensionOf(std::string_view path) {
  const std::string extension = splitFileName(path).extension;
  return extension.empty() ? std::string() : lowered(std::string_view(extension).substr(1));
}

}  // namespace kx::media
