// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// FFmpeg 5.1 exits with 0 when it cannot finish writing its output (a full
// disk while the trailer is written, a failed close), so the tool reads its
// messages for those failures to report the conversion as failed.

#include <string_view>

namespace kx::media {

/// True for an FFmpeg message line saying that the output file was left
/// unfinished: "Error writing trailer of …" or "Error closing file …".
bool reportsUnfinishedOutput(std::string_view line);

/// True for an FFmpeg message line saying that reading `input` stopped on an
/// error (a pulled drive, a dropped share, a file cut short), which FFmpeg
/// takes as the end of the input: "input: Input/output error", "… partial
/// file", "Read error at pos. …".
bool reportsInputCutShort(std::string_view line, std::string_view input);

/// True when a run that reached `reachedSeconds` of an input of
/// `expectedSeconds` ended well short of it: more than a second, and more
/// than 5 % of the length (at most 30 s), is missing. Unknown lengths
/// (not above zero) never count as short.
bool endedShort(double expectedSeconds, double reachedSeconds);

}  // namespace kx::media
