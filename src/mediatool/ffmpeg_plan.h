// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turns a legacy request into the argument list of Debian's ffmpeg, for a
// conversion or for a one-frame grab.

#include <optional>
#include <string>
#include <vector>

#include "mediatool/legacy_request.h"

namespace kx::media {

enum class Mode { Probe, Grab, Convert, Usage };

/// Probe: an input and no output. Grab: one frame as a JPEG (old -vframes 1
/// with -f mjpeg or a .jpg name). Convert: everything else with an output.
Mode modeOf(const LegacyRequest& request);

struct FfmpegPlan {
  std::vector<std::string> argv;   // argv[0] is "ffmpeg"
  std::vector<std::string> notes;  // lines for the user (never the word "time")
};

/// The conversion command. FFmpeg's progress goes as key=value lines to
/// descriptor `progressFd` of the child; its own statistics are off.
FfmpegPlan planConversion(const LegacyRequest& request, int progressFd);

/// Why the conversion's output would not be one file, or nullopt when it is:
/// a muxer that writes a playlist and its segments, chunks or several outputs
/// (.mpd, .m3u8, .chk, -f segment, -f tee, ...) is refused, since the pieces
/// would lie beside the output under names of FFmpeg's own. Picture endings
/// stay: the plan writes them as one picture.
std::optional<std::string> multiFileRefusal(const LegacyRequest& request);

/// Why the conversion is refused before anything runs, or nullopt: an output
/// that names a folder (one that exists, a link to one, or a name ending in
/// "/", "." or "..") has no file to be written, and one that would be several
/// files is refused as multiFileRefusal says.
std::optional<std::string> conversionRefusal(const LegacyRequest& request);

/// The grab command: the JPEG goes to the child's standard output, so that
/// the caller can put it in place only when a frame came out.
FfmpegPlan planGrab(const LegacyRequest& request);

/// A file name FFmpeg reads as a plain file: an absolute path as it is, a
/// relative one behind "./", so that a leading "-" is no option and a "name:"
/// no protocol. "" stays "".
std::string plainFileName(const std::string& path);

/// Reads "WxH" (each 1..32767); false for anything else (named sizes included).
bool parseFrameSize(const std::string& text, int& width, int& height);

}  // namespace kx::media
