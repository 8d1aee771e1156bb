// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the window and its media tool agree on: the words, field positions,
// sizes and exit codes of the text the tool writes and the window reads. The
// window (probe/, conversion/) reads; the media tool (mediatool/) writes.
// Each side uses these names; a writer's format string that cannot be built
// from them is checked against them where it is written.

#include <cstddef>
#include <string_view>

#include "common/exit_codes.h"

namespace kx::protocol {

// ---- one read ----------------------------------------------------------------

/// The most the runner reads at once and hands on as one chunk
/// (process/console_capture.cpp). The window reads each chunk on its own: a
/// fact split over two chunks is not found.
inline constexpr std::size_t kReadChunk = 4096;

/// The probe report stops listing streams at this length
/// (mediatool/probe_report.cpp), so that the whole report, written at once,
/// comes to the window as one chunk with room to spare.
inline constexpr std::size_t kProbeReportLimit = 3500;
static_assert(kProbeReportLimit < kReadChunk, "a probe report must fit in one chunk");

// ---- the probe report --------------------------------------------------------

/// Said by the probe of an input it cannot read (mediatool/probe_report.cpp,
/// "input: Unknown format (reason)"); the window, finding it in any letter
/// case, takes nothing else from the chunk (probe/probe_output.cpp).
inline constexpr std::string_view kUnknownFormat = "Unknown format";

/// The duration: the writer puts kDurationLabel before the duration text
/// "HH:MM:SS.xx"; the reader finds kDurationWord (any letter case) and cuts
/// kDurationTextLength characters at kDurationLabel's length from its start.
inline constexpr std::string_view kDurationWord = "Duration";
inline constexpr std::string_view kDurationLabel = "Duration: ";
inline constexpr std::size_t kDurationTextLength = std::string_view("HH:MM:SS.xx").size();
static_assert(kDurationLabel.starts_with(kDurationWord));

/// The duration text's fields are read once, as hhmmssSeconds (common/text.h)
/// reads them, by the probe's examination; the window keeps those seconds for
/// the conversion's progress.

/// The video line: "Video: h264, yuv420p,  640x480, ...". The reader finds
/// kVideoWord (any letter case) after the duration, takes the piece of
/// kSizePieceLength characters that starts there, finds the first
/// kSizeSeparator in it, and reads the size from the window of kSizeSideReach
/// characters either side of that separator (kSizeWindowLength in all),
/// blanks trimmed and one trailing comma dropped. The writer therefore
/// right-aligns the width in kSizeSideReach columns and follows the height's
/// comma with blanks up to kSizeSideReach characters, so the window holds both
/// numbers and nothing else for every size up to kLargestSide on each side,
/// and keeps the text before the size short enough for the window to end
/// inside the piece.
inline constexpr std::string_view kVideoWord = "video";
/// What the writer puts before the codec: kVideoWord, capitalised.
inline constexpr std::string_view kVideoLabel = "Video: ";
inline constexpr char kSizeSeparator = 'x';
inline constexpr std::size_t kSizePieceLength = 40;
inline constexpr std::size_t kSizeSideReach = 4;
inline constexpr std::size_t kSizeWindowLength = 2 * kSizeSideReach + 1;
/// The largest width or height the window reads: kSizeSideReach digits.
inline constexpr long kLargestSide = [] {
  long largest = 1;
  for (std::size_t digit = 0; digit < kSizeSideReach; ++digit) largest *= 10;
  return largest - 1;
}();
static_assert(kLargestSide == 9999);
static_assert([] {
  for (std::size_t i = 0; i < kVideoWord.size(); ++i) {
    const char c = kVideoLabel[i];
    if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != kVideoWord[i]) return false;
  }
  return kVideoLabel.size() > kVideoWord.size();
}(), "the writer's label must be found as kVideoWord");

/// Names the writer prints (codecs, formats, layouts) must not be read as the
/// size or the video line: each kSizeSeparator (either case) and each control
/// character becomes kMaskedCharacter, and kVideoWord (all lower or all upper
/// case) is cut to its first kVideoWordKept letters
/// (mediatool/probe_report.cpp).
inline constexpr char kMaskedCharacter = '*';
inline constexpr std::size_t kVideoWordKept = 3;

// ---- conversion progress and outcome -----------------------------------------

/// The progress line (mediatool/progress_text.cpp writes
/// "frame=  250 fps=120 q=2.0 size=    1024kB time=10.00 bitrate=..."). The
/// window takes the first kTimeWord of a chunk (any letter case) and reads from
/// one character past it (past the '=') up to the next blank as seconds
/// (conversion/conversion_progress.cpp). The tool breaks kTimeWord up in every
/// other line it writes, so that a warning is never read as progress.
inline constexpr std::string_view kTimeWord = "time";
inline constexpr std::string_view kTimeKey = "time=";
static_assert(kTimeKey.starts_with(kTimeWord) && kTimeKey.size() == kTimeWord.size() + 1);

/// The starts of progress lines, which the conversion's failure message passes
/// over when it looks for the tool's last reason (conversion/conversion_outcome.cpp).
/// The tool writes kFrameKey lines; a line that starts with kSizeKey counts as
/// progress too.
inline constexpr std::string_view kFrameKey = "frame=";
inline constexpr std::string_view kSizeKey = "size=";

/// The tool's closing line for a conversion that failed without a code of its
/// own (mediatool/tool_runs.cpp, as FFmpeg says it); the failure message passes
/// over it too, as it tells nothing the message does not.
inline constexpr std::string_view kConversionFailed = "Conversion failed!";

/// Said by the tool when FFmpeg ended early because the video could not be
/// read to its end (a read error, a file cut short): the run failed and the
/// earlier result, if any, was left as it was.
inline constexpr std::string_view kSourceCutShort = "The video could not be read to its end";

/// Said by the tool of a stopped conversion whose file could not be finished
/// and would not play: nothing was kept. The window shows it after a Stop.
inline constexpr std::string_view kStoppedFileRemoved =
    "The stopped conversion could not finish its file, so nothing was kept.";

// ---- ending a conversion ------------------------------------------------------

/// After a stop the tool lets FFmpeg finish its file (flush its encoders,
/// write the trailer) for as long as FFmpeg shows progress; it is killed only
/// once nothing has moved for kFfmpegStallLimit, or kFfmpegStopLimit after the
/// stop (4K H.264 on a busy two-core machine flushes well inside it).
inline constexpr int kFfmpegStallLimitMs = 10'000;
inline constexpr int kFfmpegStopLimitMs = 60'000;
/// The window waits this long for a stopped tool before it kills it: above
/// the tool's own limit, with room to place the file and say so.
inline constexpr int kToolStopLimitMs = kFfmpegStopLimitMs + 15'000;
static_assert(kToolStopLimitMs > kFfmpegStopLimitMs + kFfmpegStallLimitMs / 2);

/// "tool -kx-tidy FOLDER": the tool deals with the work files that a tool
/// killed outright left in FOLDER (the window runs it at its start).
inline constexpr std::string_view kTidyOption = "-kx-tidy";

// ---- fitting in a size ---------------------------------------------------------

/// The option the window adds to a conversion's command line, before the
/// output, when the result must fit in a size: "-fit_bytes 25000000", the
/// limit in bytes, digits only (conversion/conversion_command.cpp writes it,
/// mediatool/legacy_request.cpp reads it). Without it the tool converts in
/// one pass as it always has.
inline constexpr std::string_view kFitBytesOption = "-fit_bytes";

}  // namespace kx::protocol
