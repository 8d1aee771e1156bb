// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What each output container can carry, and what we write into it when the
// requested codec does not fit. The tables follow what Debian's FFmpeg 5.1
// muxers accept and what common players read back, not merely what a muxer
// lets through (mpeg-ps and mov take wmv2 but almost nothing plays it).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx::media {

struct ContainerProfile {
  std::string_view name;                        // our name, e.g. "mp4"
  std::vector<std::string_view> videoCodecs;    // codec names it carries; empty: any
  std::string_view videoEncoder;                // encoder written when none is asked or it does not fit
  std::vector<std::string_view> audioCodecs;    // empty: any
  std::string_view audioEncoder;
};

/// The profile for an output, chosen by the -f format when given, else by the
/// file name's extension (letter case ignored). nullopt for containers we do
/// not know: the request then goes to FFmpeg as it stands.
std::optional<ContainerProfile> profileFor(std::string_view format, std::string_view outputPath);

/// Encoder names of old FFmpeg builds, and codec names, as 5.1 encoder names
/// ("mp3" -> "libmp3lame", "libfaac" -> "aac", "h264" -> "libx264"). Other
/// names come back unchanged.
std::string modernEncoder(std::string_view name);

/// The codec an encoder writes ("libx264" -> "h264", "flv" -> "flv1").
std::string codecOfEncoder(std::string_view encoder);

/// True when the audio encoder can write at the requested rate and channel
/// count (either may be empty: not requested).
bool audioEncoderAccepts(std::string_view encoder, std::string_view rate, std::string_view channels);

/// The quality options that keep a video as good as its source allows for
/// this encoder (the meaning of the old -sameq); empty when we know none.
std::vector<std::string> sameQualityOptions(std::string_view encoder);

/// Options every run of this encoder gets for a sane speed and a playable
/// result (libvpx-vp9 is unusably slow by default; 4:4:4 h264 plays nowhere).
std::vector<std::string> encoderDefaults(std::string_view encoder);

}  // namespace kx::media
