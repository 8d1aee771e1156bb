// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One conversion as the user asked for it at Resize: read from the window
// once, checked there, and handed to the conversion host whole. A new option
// of the conversion is one field of ConversionSettings, filled where the
// window builds the request and used by the command builder.

#include <cstdint>
#include <optional>
#include <string>

#include "conversion/conversion_command.h"

namespace kx {

struct ConversionRequest {
  std::string video;  // full path of the selected video, as the file system's bytes
  std::string title;  // its file name as the dialog gave it
  /// The probed duration in whole seconds, for the progress display; none
  /// when the probe's was no number.
  std::optional<std::int32_t> durationSeconds;
  ConversionSettings settings;
};

}  // namespace kx
