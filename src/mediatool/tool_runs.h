// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The three things the tool does, each returning the tool's exit code. All
// text goes to standard error, each line (and the whole probe report) in one
// write, as the old FFmpeg wrote it.

#include <string>

#include "mediatool/legacy_request.h"

namespace kx::media {

/// Writes the probe report (or "Unknown format") and returns 1, as an FFmpeg
/// without an output file does.
int runProbe(const LegacyRequest& request);

/// Writes one JPEG to the output path, replacing the file only when a frame
/// came out; a failed grab leaves the previous file untouched.
int runGrab(const LegacyRequest& request);

/// Runs the conversion with progress lines in the old form.
int runConversion(const LegacyRequest& request);

/// Deals with the work files in `folder` that a tool killed outright left
/// behind (mediatool/leftover_files.h), saying what became of each; 0.
int runTidy(const std::string& folder);

}  // namespace kx::media
