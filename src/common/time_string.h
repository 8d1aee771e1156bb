// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <string>

namespace kx {

/// Whole seconds as the time bar's label shows them: H:MM.SS, hours unpadded
/// and unlimited, minutes and seconds two digits ("0:01.05" for 65).
std::string TimeString(std::int32_t Seconds);

}  // namespace kx
