// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A path's folder, file name and extension, cut one way for the whole tool:
// the extension is what FFmpeg picks its muxer by, everything from the file
// name's last dot, a leading dot included (".mp4" is an mp4 file to FFmpeg).

#include <string>
#include <string_view>

namespace kx::media {

struct FileNameParts {
  std::string folder;     // up to and with the last '/', "" when there is none
  std::string stem;       // the file name up to its last extension
  std::string extension;  // ".avi", or "" when the name has none
};

FileNameParts splitFileName(std::string_view path);

/// The file name: what follows the last '/' (the whole path without one).
std::string baseName(std::string_view path);

/// The extension without its dot, lower-cased: "mp4" for "/v/Trip.MP4", ""
/// when the name has none.
std::string extensionOf(std::string_view path);

}  // namespace kx::media
