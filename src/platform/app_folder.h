// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

namespace kx {

/// The folder of the running executable (from /proc/self/exe), without a
/// trailing slash.
std::string applicationFolder();

}  // namespace kx
