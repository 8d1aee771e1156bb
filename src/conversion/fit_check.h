// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's check of a "Fit in" limit before a conversion starts: the typed
// megabytes read, and the limit weighed against the video as the probe
// described it and the option set will write it. Plain functions over text.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "conversion/conversion_command.h"

namespace kx {

/// The frame rate the probe report gives the video stream ("…, 1280x720, 25
/// fps, …", "29.97 fps"); 0 when it gives none.
double probedFrameRate(std::string_view report);

/// The channels of the report's first audio stream ("mono" 1, "stereo" 2,
/// "5.1" 6, "7.1" 8, "N channels"; 2 for a layout not known here); 0 when
/// the report has no audio stream.
int probedAudioChannels(std::string_view report);

/// What the check reads from the window.
struct FitCheckInputs {
  std::string limitText;    // the megabytes box
  std::string duration;     // the probed duration, "HH:MM:SS.xx"
  std::string widthText;    // the size fields
  std::string heightText;
  std::string probeReport;  // the probe's text of the selected video
  std::string outputPath;   // the output as the command names it (its extension chooses the container)
  OptionSet set = OptionSet::A;
};

/// The limit in bytes for the command line, or the message the window shows
/// instead of converting: a limit that is not a number, is below 1 MB or
/// above the largest, that cannot hold the sound, that leaves the picture
/// below the floor, or that is more than the video could use.
std::variant<std::int64_t, std::string> checkFitLimit(const FitCheckInputs& in);

}  // namespace kx
