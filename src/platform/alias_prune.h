// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keeping the alias folder of short paths (platform/short_path.h) small: every
// program that makes aliases holds a shared lock on the folder's ".in-use"
// file for as long as it runs, and pruning removes the links no one needs.

#include <string>

namespace kx {

/// Takes this process's shared hold on `folder`, once per folder; it lasts as
/// long as the process. True while the hold is taken.
bool holdAliasFolder(const std::string& folder);

/// Removes alias links from `folder`: those whose target is gone, always;
/// every link when no other program holds the folder (this process's own
/// hold, which it takes first, does not count), since an alias is made again
/// whenever a command needs it. Never removes anything but symbolic links.
/// The number of links removed.
int pruneAliasFolder(const std::string& folder);

}  // namespace kx
