// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/conversion_outcome.h"

#include <signal.h>
#include <sys/stat.h>

#include <vector>

#include "common/exit_codes.h"
#include "common/tool_protocol.h"

namespace kx {
namespace {

// Splits on CR or LF alike and drops empty pieces, so "a\r\nb" gives two lines and a CR-only
// progress stream splits into its updates.
std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, end);
    if (!line.empty()) lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool isProgressLine(std::string_view line) {
  return line.starts_with(protocol::kFrameKey) || line.starts_with(protocol::kSizeKey);
}

// The tool's last line that says something: not progress, and not FFmpeg's
// closing kConversionFailed, which tells nothing the message does not.
std::string lastReason(std::string_view output) {
  const auto lines = linesOf(output);
  // Scans from the end so that the reason is the latest thing the tool said.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (isProgressLine(*it) || *it == protocol::kConversionFailed) continue;
    return std::string(*it);
  }
  return {};
}

}  // namespace

void OutputTail::append(std::string_view bytes) {
  // A chunk as long as the whole tail replaces it, keeping only its last kKeep bytes; otherwise
  // the chunk is added and the front trimmed, so the text never exceeds kKeep.
  if (bytes.size() >= kKeep) {
    text_.assign(bytes.substr(bytes.size() - kKeep));
    return;
  }
  text_.append(bytes);
  if (text_.size() > kKeep) text_.erase(0, text_.size() - kKeep);
}

bool outputWrittenSince(const std::string& path, std::chrono::system_clock::time_point start) {
  struct stat st {};
  // A missing path, a directory or an empty file all count as not written.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return false;
  const auto written = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                                      std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  // File times come from a coarser clock than ours: allow it one tick behind.
  return written + std::chrono::milliseconds(10) >= start;
}

std::string withRealPath(std::string text, std::string_view alias, std::string_view real) {
  if (alias.empty()) return text;
  // The search resumes past the inserted text, so a real path that itself contains the alias is
  // not replaced again.
  for (std::size_t at = text.find(alias); at != std::string::npos; at = text.find(alias, at + real.size()))
    text.replace(at, alias.size(), real);
  return text;
}

std::optional<std::string> conversionFailureMessage(const ConversionEnd& end) {
  // kStillActive is not a failure, so only the output file then decides the outcome.
  const bool toolFailed = end.exitCode != 0 && end.exitCode != kStillActive;
  if (!toolFailed && end.outputWritten) return std::nullopt;

  std::string message = "The conversion did not finish";
  message += end.outputWritten ? "; the output file is incomplete." : "; no output file was written.";
  // Codes above kEndedBySignal, up to kEndedBySignal plus the highest real-time signal, are read
  // as the tool being ended by a signal.
  const bool endedBySignal = end.exitCode > kEndedBySignal && end.exitCode <= kEndedBySignal + SIGRTMAX;
  const std::string reason = lastReason(end.toolOutput);
  // At most one explanation is added, in this order; with output but no usable line the message
  // has no detail.
  if (endedBySignal) {
    message += "\n\nThe conversion tool was ended before it finished.";
  } else if (!end.missingVideo.empty()) {
    message += "\n\nThe video file is no longer there: " + end.missingVideo;
  } else if (!reason.empty()) {
    message += "\n\n" + reason;
  } else if (end.toolOutput.empty()) {
    message += "\n\nThe conversion tool could not be started.";
  }
  return message;
}

}  // namespace kx
