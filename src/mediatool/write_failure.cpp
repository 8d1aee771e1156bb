// SPDX-License-Identifier: GPL-3.0-or-later
#include "mediatool/write_failure.h"

namespace kx::media {

bool reportsUnfinishedOutput(std::string_view line) {
  // FFmpeg may prefix its lines with "[component @ 0x…] ".
  if (line.starts_with('[')) {
    const auto close = line.find("] ");
    if (close != std::string_view::npos) line.remove_prefix(close + 2);
  }
  return line.starts_with("Error writing trailer of ") || line.starts_with("Error closing file ");
}

}  // namespace kx::media
