// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <vector>

namespace kx {

/// The folder of the running executable (from /proc/self/exe), without a
/// trailing slash.
std::string applicationFolder();

/// The names of the plain files in `folder` (links followed, hidden names left
/// out), in byte order; none when it cannot be read.
std::vector<std::string> plainFilesIn(const std::string& folder);

}  // namespace kx
