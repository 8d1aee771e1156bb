// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// At the window's start: the hidden work files that a media tool killed
// outright left in the conversion folder are handed to the tool, which keeps
// a playable one as a stopped conversion's file and removes the rest.

#include <string>

namespace kx {

/// True when `folder` holds a name of the work files' form (".name.kx-XXXXXX.ext").
bool holdsWorkFileNames(const std::string& folder);

/// When `folder` holds such names, runs the converter of `appFolder` on it
/// ("-kx-tidy FOLDER") and waits for it; the tool leaves alone every file a
/// conversion still writes. Its words, or "" when nothing ran.
std::string tidyLeftoverWorkFiles(const std::string& appFolder, const std::string& folder);

}  // namespace kx
