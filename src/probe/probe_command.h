// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The probe tool's command line: the tool's quoted path, -i and the quoted
// video path. With only an input and no output the tool describes the input
// and exits.

#include <string>

namespace kx {

/// The probe tool under the application folder: "<folder>/tools/toolsin/v-ffmpeg.exe".
std::string probeToolPath(const std::string& shortAppFolder);

/// "\"<tool>\" -i \"<video>\"". Both arguments are short forms (ShortPath);
/// an empty video form stays as an empty pair of quotes.
std::string probeCommand(const std::string& shortAppFolder, const std::string& shortVideo);

}  // namespace kx
