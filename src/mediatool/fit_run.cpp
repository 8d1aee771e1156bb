// SPDX-License-Identifier: GPL-3.0-or-later
#include "mediatool/fit_run.h"

#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/exit_codes.h"
#include "common/number_text.h"
#include "common/text.h"
#include "common/tool_protocol.h"
#include "mediatool/container_profile.h"
#include "mediatool/ffmpeg_child.h"
#include "mediatool/ffmpeg_plan.h"
#include "mediatool/descriptor_link.h"
#include "mediatool/output_file.h"
#include "mediatool/file_name.h"

namespace kx::media {
namespace {

// The child's descriptor that planConversion is told to send FFmpeg's key=value progress lines to.
constexpr int kProgressFd = 3;
// The count of repeated second passes: the loop gives up when `encode` reaches it, so at most
// three second passes run, the first and two at lowered rates.
constexpr int kMostReencodes = 2;

void say(const std::string& text) { (void)writeAll(STDERR_FILENO, text + "\n"); }

// "%.0f" rounds to whole kilobits: 1234567 b/s prints "1235 kb/s".
std::string kilobitsText(double bitsPerSecond) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f kb/s", bitsPerSecond / 1000);
  return text;
}

// "30000/1001" gives about 29.97. In a fraction, a part that is zero, negative or unreadable gives
// 0, which the callers take as no rate. Text without a slash is read as a plain number.
double fractionValue(const std::string& fraction) {
  const std::size_t slash = fraction.find('/');
  if (slash == std::string::npos) return textToReal(fraction).value_or(0);
  const double num = textToReal(fraction.substr(0, slash)).value_or(0);
  const double den = textToReal(fraction.substr(slash + 1)).value_or(0);
  return den > 0 && num > 0 ? num / den : 0;
}

// A private folder of its own for the passes' log files, gone with this
// object: whatever FFmpeg named inside it goes too.
class PassLogFolder {
 public:
  // TMPDIR is used only when it is absolute. When mkdtemp fails, folder_ stays empty and made() is
  // false.
  PassLogFolder() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/kx-passes-XXXXXX";
    if (mkdtemp(pattern.data())) folder_ = pattern;  // mkdtemp makes it 0700
  }
  // The entries are unlinked first because rmdir removes only an empty folder.
  ~PassLogFolder() {
    if (folder_.empty()) return;
    if (DIR* dir = opendir(folder_.c_str())) {
      while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") unlink((folder_ + "/" + name).c_str());
      }
      closedir(dir);
    }
    rmdir(folder_.c_str());
  }
  PassLogFolder(const PassLogFolder&) = delete;
  PassLogFolder& operator=(const PassLogFolder&) = delete;
  bool made() const { return !folder_.empty(); }
  // FFmpeg builds its log names from this prefix, so they land inside the folder and go with it.
  std::string logPrefix() const { return folder_ + "/pass"; }
  const std::string& path() const { return folder_; }

 private:
  std::string folder_;
};

// The size is read through the descriptor, so renaming the path does not change what is measured.
// A failed fstat gives -1.
std::int64_t fileBytes(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}


}  // namespace

// Only the first time key is moved. Its value runs up to the next space or to the end of the line
// and is written back with two decimals. An unreadable value counts as 0. With span {10, 0.5},
// "time=4.00 bitrate=…" becomes "time=12.00 bitrate=…".
std::string spanProgressLine(std::string_view line, const ProgressSpan& span) {
  const std::size_t key = line.find(protocol::kTimeKey);
  if (key == std::string_view::npos) return std::string(line);
  const std::size_t from = key + protocol::kTimeKey.size();
  const std::size_t to = std::min(line.find(' ', from), line.size());
  const double passTime = textToReal(line.substr(from, to - from)).value_or(0);
  char value[32];
  std::snprintf(value, sizeof value, "%.2f", span.start + passTime * span.scale);
  return std::string(line.substr(0, from)) + value + std::string(line.substr(to));
}

// A whole pass then ends at firstShare * 0.95 of the length. With share 0.25 and a 100 s source,
// it ends at 23.75.
ProgressSpan firstPassSpan(double firstShare) { return {0, firstShare * kSecondPassEnd}; }

// It starts where the first pass ended and runs up to kSecondPassEnd. With share 0.25 and 100 s:
// start 23.75, scale 0.7125, end 95.
ProgressSpan secondPassSpan(double length, double firstShare) {
  return {length * firstShare * kSecondPassEnd, (1 - firstShare) * kSecondPassEnd};
}

// A repeat starts where `last` ends after a full length and covers kRepeatShare of the room left
// before kRepeatsEnd. From 95 of 100 s the room is 4, the scale 0.03, and the end 98. The next
// repeat ends at 98.75. A zero length gives scale 0, so the bar stays put.
ProgressSpan repeatSpan(const ProgressSpan& last, double length) {
  const double from = last.start + length * last.scale;
  const double room = std::max(0.0, length * kRepeatsEnd - from);
  return {from, length > 0 ? room * kRepeatShare / length : 0};
}

// Only the first "-c:v" is looked at. A missing value after it, or any other encoder, gives 0.45.
double firstPassShare(const std::vector<std::string>& secondPassArgv) {
  const auto codec = std::find(secondPassArgv.begin(), secondPassArgv.end(), "-c:v");
  const bool x26x = codec != secondPassArgv.end() && codec + 1 != secondPassArgv.end() &&
                    (codec[1] == "libx264" || codec[1] == "libx265");
  // x264's first pass runs its fast analysis: about a third of the second's work.
  // Elsewhere the first pass is the whole encode but for the audio and the file.
  return x26x ? 0.25 : 0.45;
}

fit::FitSource fitSourceOf(const LegacyRequest& request, const MediaInfo& info) {
  fit::FitSource source;
  source.seconds = textToReal(info.duration).value_or(0);
  const int main = mainVideoStream(info);
  if (main >= 0) {
    const StreamInfo& video = info.streams[static_cast<std::size_t>(main)];
    // A rotation of 90 or 270 degrees swaps width and height, so the fit plans for the picture as
    // it is shown.
    const bool turned = video.rotation % 180 != 0;
    source.width = turned ? video.height : video.width;
    source.height = turned ? video.width : video.height;
    const double rate = fractionValue(video.frameRate);
    source.frameRate = rate > 0 ? rate : fractionValue(video.baseRate);
  }
  int width = 0, height = 0;
  if (parseFrameSize(request.size, width, height)) {
    // A requested size wins over the probed one, rounded down to even and kept at least 2: 641x479
    // becomes 640x478.
    source.width = std::max(2, width - width % 2);
    source.height = std::max(2, height - height % 2);
  }
  // The frame rate is chosen in this order: the requested rate, then the stream's rate, then its
  // base rate, then 25.
  if (const double rate = fractionValue(request.frameRate); rate > 0) source.frameRate = rate;
  if (source.frameRate <= 0) source.frameRate = 25;
  // The audio channels are set only when audio is wanted and the source has an audio stream. A
  // stream reporting 0 channels counts as 1, and a positive requested count wins.
  if (!request.noAudio) {
    const auto audio = std::find_if(info.streams.begin(), info.streams.end(),
                                    [](const StreamInfo& s) { return s.type == "audio"; });
    if (audio != info.streams.end()) {
      source.audioChannels = std::max(1, audio->channels);
      if (const auto asked = textToInt16(request.audioChannels); asked && *asked > 0) source.audioChannels = *asked;
    }
  }
  return source;
}

std::string fitContainerOf(const LegacyRequest& request) {
  // A requested format wins over the extension and is lower-cased: "-f MP4" gives "mp4".
  if (!request.format.empty()) return lowered(request.format);
  return extensionOf(request.output);
}

LegacyRequest fittedRequest(const LegacyRequest& request, const fit::FitPlan& plan) {
  LegacyRequest fitted = request;
  fitted.quantiser.clear();
  fitted.sameQuality = false;
  // The rate is rounded to whole bits per second. The quantiser and -sameq are cleared above, so
  // this rate is the only rate control left.
  fitted.videoBitrate = std::to_string(std::llround(plan.videoBitRate));
  if (fitted.audioBitrate.empty() && plan.audioBitRate > 0) fitted.audioBitrate = std::to_string(plan.audioBitRate);
  // Cleared so that the fitted request carries no limit of its own.
  fitted.fitBytes.clear();
  return fitted;
}

std::vector<std::string> firstPassArguments(const std::vector<std::string>& secondPassArgv,
                                            const std::string& passLog, const std::string& discard) {
  // The output, the last argument, is dropped and the discard name is appended as the new output.
  // An empty list drops nothing.
  std::vector<std::string> argv(secondPassArgv.begin(), secondPassArgv.end() - (secondPassArgv.empty() ? 0 : 1));
  argv.insert(argv.end(), {"-pass", "1", "-passlogfile", passLog, "-an", discard});
  return argv;
}

// A dot counts only after the last slash. "/w/out.mp4" gives folder + "/discard.mp4", and
// "/w.d/out" gives folder + "/discard".
std::string discardName(const std::string& folder, const std::string& output) {
  const std::size_t slash = output.find_last_of('/');
  const std::size_t dot = output.find_last_of('.');
  const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return folder + "/discard" + (extension ? output.substr(dot) : std::string());
}

// The pass options go just before the last argument, the output. An empty list gets them at its
// start.
std::vector<std::string> secondPassArguments(std::vector<std::string> argv, const std::string& passLog) {
  const auto output = argv.empty() ? argv.end() : argv.end() - 1;
  argv.insert(output, {"-pass", "2", "-passlogfile", passLog});
  return argv;
}

int runFittedConversion(const LegacyRequest& request, const SourceProbe& probe, const PassRunner& runPass,
                        const StoppedFileCheck& plays) {
  // An unreadable limit is refused before the probe or any file is made.
  const std::optional<std::int64_t> limit = fit::readLimitArgument(request.fitBytes);
  if (!limit) {
    say("Invalid limit '" + request.fitBytes + "' for " + std::string(protocol::kFitBytesOption) +
        ": a number of bytes is needed.");
    return 1;
  }
  // The output was checked by the conversion that hands the run here (not a
  // folder, not several files, not an existing name unless -y).
  const std::string output = withRealFolder(request.output);
  // Only the first input is probed and planned for.
  const std::optional<MediaInfo> info = request.inputs.empty() ? std::nullopt : probe(request.inputs.front());
  if (!info) {
    say(request.inputs.empty() ? "No input to fit." : formatUnknownFormat("could not probe the input to plan its size"));
    return 1;
  }
  const fit::FitSource source = fitSourceOf(request, *info);
  fit::FitPlan plan = fit::planFit(*limit, source, fitContainerOf(request));
  // Any verdict but Fits is refused before the log folder or the work file exists.
  if (plan.verdict != fit::FitVerdict::Fits) {
    say(fit::refusalMessage(plan, source));
    return 1;
  }
  PassLogFolder logs;
  if (!logs.made()) {
    say(std::string("Could not make a folder for the passes' logs: ") + std::strerror(errno));
    return 1;
  }
  const std::optional<WorkFile> work = makeWorkFile(output);
  const std::optional<DescriptorLink> fdName =
      work ? DescriptorLink::make(work->path, kWorkFileFd) : std::nullopt;
  if (!fdName) {
    // errno is saved before unlink, which could change it.
    const int error = errno;
    if (work) unlink(work->path.c_str());
    say("Could not write '" + request.output + "': " + std::strerror(error));
    return 1;
  }
  const auto dropWork = [&] {
    if (work->stillNamed()) unlink(work->path.c_str());
  };
  // The work file is made now, so that its name is taken, and filled by the
  // second pass only; a stop before then removes it.
  const auto plannedArgv = [&](const fit::FitPlan& at) {
    LegacyRequest toWorkFile = fittedRequest(request, at);
    toWorkFile.output = fdName->path();  // FFmpeg writes the work file through its descriptor
    toWorkFile.overwrite = true;  // it is ours
    return planConversion(toWorkFile, kProgressFd);
  };
  // Notes are said for the first plan only. The repeats keep only the argv of their plans.
  const FfmpegPlan second = plannedArgv(plan);
  for (const auto& note : second.notes) say(note);
  say("Fitting in " + std::to_string(*limit) + " bytes: video at " + kilobitsText(plan.videoBitRate) +
      (plan.audioBitRate > 0 ? ", audio at " + kilobitsText(static_cast<double>(plan.audioBitRate)) : "") +
      ", in two passes.");
  // A negative length is taken as 0, so the spans never run backwards.
  const double length = std::max(source.seconds, 0.0);
  const double firstShare = firstPassShare(second.argv);

  // A pass that exits 0 but is still counted as failed gets exit 1 and the failure message. Any
  // other code passes through as it is.
  const auto failed = [&](int code) {
    dropWork();
    if (code == 0) say(std::string(protocol::kConversionFailed));
    return code == 0 ? 1 : code;
  };
  // A stop before the second pass has written anything leaves no file.
  const auto stoppedEarly = [&] {
    dropWork();
    // The run ends with the code a run ended by SIGTERM reports.
    return kEndedBySignal + SIGTERM;
  };
  if (stopRequested()) return stoppedEarly();
  // The first pass writes the second's muxer into nothing: a name with the
  // output's extension that leads to /dev/null. The muxer sets the frame
  // rule (an MP4 gets a constant rate, FFmpeg's null muxer passes frames as
  // they come), and a first pass that saw other frames than the second leaves
  // x264 an incomplete statistics file.
  const std::string discard = discardName(logs.path(), fdName->path());
  if (symlink("/dev/null", discard.c_str()) != 0) {
    say(std::string("Could not make a folder for the passes' logs: ") + std::strerror(errno));
    // failed also removes the work file, which is still empty.
    return failed(1);
  }
  // The first pass gets the work file's descriptor although its output is the discard link.
  const PassOutcome first =
      runPass(firstPassArguments(second.argv, logs.logPrefix(), discard), firstPassSpan(firstShare), work->fd.get());
  // The stop is checked before the exit code, so a stop during the pass leaves no file, whatever
  // the code.
  if (stopRequested()) return stoppedEarly();
  if (first.code != 0) return failed(first.code);

  std::vector<std::string> argv = secondPassArguments(second.argv, logs.logPrefix());
  ProgressSpan span = secondPassSpan(length, firstShare);
  std::optional<fit::Encode> earlier;
  for (int encode = 0;; ++encode) {
    if (stopRequested()) return stoppedEarly();
    const PassOutcome pass = runPass(argv, span, work->fd.get());
    // An exit code of 0 alone is not enough: FFmpeg may have said the output was left unfinished.
    const bool finished = pass.code == 0 && !pass.outputUnfinished;
    if (!finished) {
      if (!stopRequested()) return failed(pass.code);
      // A stopped pass's file is kept only if it opens, as a stopped run's is.
      const int code = pass.code == 0 ? 1 : pass.code;
      // The cheap checks come first. An empty file, a work path no longer naming it, or a file
      // that does not open all lead to removal.
      if (fileBytes(work->fd.get()) <= 0 || !work->stillNamed() || !plays(work->fd.get(), work->path)) {
        dropWork();
        say(std::string(protocol::kStoppedFileRemoved));
        return code;
      }
      // placeStopped reports the name it used, which is the one said to the user.
      if (const auto placed = placeStopped(work->path, output))
        say("The stopped conversion's file is '" + *placed + "'.");
      return code;
    }
    const std::int64_t bytes = fileBytes(work->fd.get());
    // A size of -1 from a failed fstat fails this test and is handled as over the limit.
    if (bytes >= 0 && bytes <= *limit) break;
    const fit::Encode made{plan.videoBitRate, bytes};
    // loweredVideoRate gets the encode just made and the one before it, when there is one.
    const double lowered = fit::loweredVideoRate(plan, made, earlier);
    earlier = made;
    // The run gives up after two repeats, or when no lower positive rate comes back.
    if (encode == kMostReencodes || lowered <= 0) {
      say("The file stays over the limit after " + std::to_string(kMostReencodes) + " more encodes (" +
          std::to_string(bytes) + " of " + std::to_string(*limit) + " bytes); nothing was written.");
      return failed(1);
    }
    plan.videoBitRate = lowered;
    say("The file came out " + std::to_string(bytes - *limit) + " bytes over the limit; encoding again at " +
        kilobitsText(plan.videoBitRate) + ".");
    // Only the second pass runs again. The first pass's log in the folder is reused at the new
    // rate.
    argv = secondPassArguments(plannedArgv(plan).argv, logs.logPrefix());
    span = repeatSpan(span, length);
  }
  // The error said is placeFinished's errno, read before dropWork can change it.
  if (!placeFinished(*work, output)) {
    say("Could not write '" + request.output + "': " + std::strerror(errno));
    dropWork();
    return 1;
  }
  return 0;
}

}  // namespace kx::media
