// SPDX-License-Identifier: GPL-3.0-or-later
// Any ffprobe text: the media tool's report is one chunk under 4096 bytes
// (the window reads one chunk only), and when the main video stream has a
// size the window's reader takes that very size from the report.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/number_text.h"
#include "mediatool/probe_report.h"
#include "probe/probe_output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto info = kx::media::parseFlatProbe(text);
  const std::string report = kx::media::formatProbeReport(info);
  if (report.size() >= 4096) std::abort();

  const auto e = kx::examineProbeChunk(report);
  if (e.unknownFormat) std::abort();
  const int main = kx::media::mainVideoStream(info);
  if (main < 0 || !e.durationSeconds) return 0;
  const auto& video = info.streams[static_cast<std::size_t>(main)];
  if (video.width < 1 || video.height < 1) return 0;
  // Beyond the four digits the window holds, the whole size is named instead.
  if (video.width > 9999 || video.height > 9999) {
    if (video.width > 9999999 || video.height > 9999999) return 0;
    if (e.stop != kx::ProbeStop::SizeBeyondLimit || e.fullWidth != video.width || e.fullHeight != video.height)
      std::abort();
    return 0;
  }
  if (e.stop != kx::ProbeStop::SizeTaken || e.height != video.height) std::abort();
  const auto width = kx::textToInt16(e.widthText);
  if (!width || *width != video.width) std::abort();
  return 0;
}
