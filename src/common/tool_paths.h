// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The media tool's names and where it lies under the application folder. The
// one executable is laid out three times (src/mediatool/CMakeLists.txt), so
// that each use shows under its own name in the process list and can be ended
// by that name.

#include <string>
#include <string_view>

namespace kx::tools {

/// The probe: "<app>/tools/toolsin/v-ffmpeg.exe".
inline constexpr std::string_view kProbeName = "v-ffmpeg.exe";
inline constexpr std::string_view kProbeFolder = "/tools/toolsin";
/// The frame grab and the conversion: "<app>/tools/toolsout/vv-ffmpeg.exe".
inline constexpr std::string_view kConverterName = "vv-ffmpeg.exe";
inline constexpr std::string_view kConverterFolder = "/tools/toolsout";
/// The job object's converter: "<app>/avf.dll".
inline constexpr std::string_view kJobConverterName = "avf.dll";

/// `appFolder` (as the command line is to carry it) followed by the tool's path.
inline std::string toolPathIn(const std::string& appFolder, std::string_view folder, std::string_view name) {
  std::string path = appFolder;
  path.append(folder).append("/").append(name);
  return path;
}
inline std::string probePath(const std::string& appFolder) {
  return toolPathIn(appFolder, kProbeFolder, kProbeName);
}
inline std::string converterPath(const std::string& appFolder) {
  return toolPathIn(appFolder, kConverterFolder, kConverterName);
}
inline std::string jobConverterPath(const std::string& appFolder) {
  return toolPathIn(appFolder, "", kJobConverterName);
}

}  // namespace kx::tools
