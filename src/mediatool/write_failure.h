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

}  // namespace kx::media
