// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A conversion that must fit in a size (the window's "Fit in N MB"): the video
// bit rate planned from the probed length, the audio and the container's
// bytes; a first pass that only measures, a second that writes; the finished
// size checked, and the second pass run again at a lower rate while it is over
// (at most twice). An output over the limit is never put in place.
//
// How each end leaves the output:
//   refused before it starts    nothing written, exit 1, the reason said
//   stopped in the first pass   nothing written (there is no file yet)
//   stopped in a second pass    the partial file, placed as any stopped run's
//                               if it opens as a player opens it, else nothing
//   failed                      nothing written
//   still over after two more   nothing written, exit 1, the sizes said
//   finished within the limit   the output's name holds it
// The passes' log files live in a private folder of their own, removed at
// every end the tool lives to see.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mediatool/legacy_request.h"
#include "mediatool/probe_report.h"
#include "sizing/fit_plan.h"

namespace kx::media {

/// The reported progress of one pass: a pass time t (seconds of the source
/// done) is reported as start + t * scale, so that the passes together run
/// once from 0 to the source's length.
struct ProgressSpan {
  double start = 0;
  double scale = 1;
};

/// `line` (a progress line "frame=… time=12.34 bitrate=…") with its time
/// moved into `span`; other lines come back as they are.
std::string spanProgressLine(std::string_view line, const ProgressSpan& span);

/// Where the bar stands, as a share of the length, when the second pass
/// ends: short of the end, so that the encodes a file over the limit needs
/// still move it on. The bar reaches the end only once the file is placed.
inline constexpr double kSecondPassEnd = 0.95;
/// Repeated encodes move the bar on towards this share of the length, each
/// over kRepeatShare of what is left of the way: the bar keeps moving,
/// never shows the end (the window rounds to whole per cents), and the time
/// left it gives covers what the repeat still has to do.
inline constexpr double kRepeatsEnd = 0.99;
inline constexpr double kRepeatShare = 0.75;

/// The passes' spans: the first pass takes `firstShare` of the way to
/// kSecondPassEnd, the second the rest of it; a repeat follows `last`.
ProgressSpan firstPassSpan(double firstShare);
ProgressSpan secondPassSpan(double length, double firstShare);
ProgressSpan repeatSpan(const ProgressSpan& last, double length);

/// The share of the whole run the first pass takes, by the video encoder of
/// the second pass's command: x264's first pass skips most of its analysis.
double firstPassShare(const std::vector<std::string>& secondPassArgv);

/// What the fitted run needs of the source and the request.
fit::FitSource fitSourceOf(const LegacyRequest& request, const MediaInfo& info);

/// The container name the overhead is looked up by: the format asked for, else
/// the output's extension.
std::string fitContainerOf(const LegacyRequest& request);

/// The request as the passes run it: the rate control is the planned video
/// rate (any quantiser, -sameq or rate of the request's own gives way), and
/// the audio rate the plan counted unless the request names one.
LegacyRequest fittedRequest(const LegacyRequest& request, const fit::FitPlan& plan);

/// The first pass's arguments from the second's: its output replaced by
/// `discard` (a name with the output's extension that leads to /dev/null),
/// no audio, and the pass options.
std::vector<std::string> firstPassArguments(const std::vector<std::string>& secondPassArgv,
                                            const std::string& passLog, const std::string& discard);

/// The discarding name in `folder` for `output`: "discard" and the output's extension.
std::string discardName(const std::string& folder, const std::string& output);

/// The second pass's arguments: the pass options before the output.
std::vector<std::string> secondPassArguments(std::vector<std::string> argv, const std::string& passLog);

/// One FFmpeg run of a pass, carried out by the tool: its exit code, and
/// whether FFmpeg said its output was left unfinished.
struct PassOutcome {
  int code = 0;
  bool outputUnfinished = false;
};
/// `fileFd` is the work file, which FFmpeg writes through its descriptor
/// kWorkFileFd (its output argument names that descriptor).
using PassRunner =
    std::function<PassOutcome(const std::vector<std::string>& argv, const ProgressSpan& span, int fileFd)>;
using SourceProbe = std::function<std::optional<MediaInfo>(const std::string& input)>;
/// Whether the stopped file `fd` (named `path`) opens as a player opens it.
using StoppedFileCheck = std::function<bool(int fd, const std::string& path)>;

/// The whole fitted conversion of `request` (whose fitBytes is set, whose
/// output runConversion has checked); the tool's exit code.
int runFittedConversion(const LegacyRequest& request, const SourceProbe& probe, const PassRunner& runPass,
                        const StoppedFileCheck& plays);

}  // namespace kx::media
