// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The grabbed frame's file. The frame folder may sit where others can write
// (a shared cache, XDG_CACHE_HOME=/tmp), so the data goes to a temporary made
// with a unique name and O_EXCL (never through a link someone planted there)
// and is renamed over the frame file, which then holds the old file or the
// whole new one.

#include <string>
#include <string_view>

namespace kx::media {

/// The temporary's name pattern for `base`: ".<base>.<pid>.<6 unique
/// characters>.part". True when `name` has that pattern; `pid` is then the
/// process that made it.
bool isFrameTemporaryName(std::string_view name, std::string_view base, long& pid);

/// Removes, in the folder of `path`, the temporaries of `path`'s file name
/// that a killed grab left: only regular files of this user whose maker is
/// gone. Anything else, of any other name or owner, stays.
void removeStaleFrameTemporaries(const std::string& path);

/// Puts `data` at `path` through a fresh temporary and a rename. False when
/// any step failed; the temporary is then gone and `path` untouched.
bool replaceFrameFile(const std::string& path, const std::string& data);

}  // namespace kx::media
