// SPDX-License-Identifier: GPL-3.0-or-later
#include "mediatool/tool_runs.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "common/exit_codes.h"
#include "common/number_text.h"
#include "common/text.h"
#include "common/tool_protocol.h"
#include "mediatool/descriptor_link.h"
#include "mediatool/ffmpeg_child.h"
#include "mediatool/ffmpeg_plan.h"
#include "mediatool/fit_run.h"
#include "mediatool/frame_file.h"
#include "mediatool/leftover_files.h"
#include "mediatool/output_file.h"
#include "mediatool/probe_report.h"
#include "mediatool/progress_text.h"
#include "mediatool/status_writer.h"
#include "mediatool/write_failure.h"

namespace kx::media {
namespace {

constexpr int kProgressFd = 3;
// The descriptor FFmpeg writes (or a probe reads) the work file through.
constexpr int kFileFd = kWorkFileFd;
// A run answers kNotStarted when ffmpeg could not be started, as a shell
// would; a child that exits with it says the same of a program it could not start.

// Never blocks: a reader that lags gets the lines later, or the newest progress only.
void say(const std::string& text) { status().say(text); }

using Sink = std::function<void(std::string_view)>;

// Reads every given pipe until all are closed, handing each piece of data to
// its sink; `tick`, when given, runs at least every kTickMs meanwhile, and
// what waits for the tool's reader is handed on as often. Closes the descriptors.
constexpr int kTickMs = 100;
using Pipes = std::vector<std::pair<UniqueFd*, Sink>>;
void drain(const Pipes& pipes, const std::function<void()>& tick = {}) {
  std::vector<pollfd> fds;
  std::vector<Sink> sinks;
  std::vector<UniqueFd*> owners;
  for (const auto& [fd, sink] : pipes) {
    if (!*fd) continue;
    fds.push_back({fd->get(), POLLIN, 0});
    sinks.push_back(sink);
    owners.push_back(fd);
  }
  std::size_t open = fds.size();
  char buf[65536];
  while (open > 0) {
    const int ready = poll(fds.data(), fds.size(), kTickMs);
    status().flush();
    if (tick) tick();
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        sinks[i](std::string_view(buf, static_cast<std::size_t>(n)));
        continue;
      }
      owners[i]->reset();
      fds[i].fd = -1;
      --open;
    }
  }
  for (UniqueFd* owner : owners) owner->reset();
}

// FFmpeg's own messages, a line at a time, with the word "time" broken up and
// a private name FFmpeg was given shown as the name it stands for.
class LogForwarder {
 public:
  LogForwarder() = default;
  LogForwarder(std::string input, std::string privateName, std::string shownName)
      : input_(std::move(input)), privateName_(std::move(privateName)), shownName_(std::move(shownName)) {}
  void feed(std::string_view bytes) {
    pending_.append(bytes);
    std::size_t start = 0;
    for (std::size_t nl; (nl = pending_.find('\n', start)) != std::string::npos; start = nl + 1)
      emit(std::string_view(pending_).substr(start, nl - start));
    pending_.erase(0, start);
  }
  void finish() {
    if (!pending_.empty()) emit(pending_);
    pending_.clear();
  }
  /// Whether FFmpeg said that it left its output file unfinished.
  bool outputUnfinished() const { return outputUnfinished_; }
  /// Whether FFmpeg said that reading its input ended on an error.
  bool inputCutShort() const { return inputCutShort_; }

 private:
  void emit(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) return;
    if (reportsUnfinishedOutput(line)) outputUnfinished_ = true;
    if (reportsInputCutShort(line, input_)) inputCutShort_ = true;
    std::string shown(line);
    if (!privateName_.empty())
      for (std::size_t at; (at = shown.find(privateName_)) != std::string::npos;)
        shown.replace(at, privateName_.size(), shownName_);
    say(withoutTimeWord(shown) + "\n");
  }
  std::string input_, privateName_, shownName_;
  std::string pending_;
  bool outputUnfinished_ = false;
  bool inputCutShort_ = false;
};

// Follows a started FFmpeg to its end: its progress lines go to the tool's
// reader, each shaped by `shape` (one line per write, so that a reader never
// sees half a value), its messages to `log`, and a stopped FFmpeg that stalls
// is killed. What it says and the growth of `fileFd` are its activity: while
// they grow after a stop, FFmpeg is still finishing its file. `more` are
// further pipes read meanwhile, `tick` runs with every round. FFmpeg's exit code.
using LineShape = std::function<std::string(std::string_view line)>;
int followFfmpeg(FfmpegChild& child, int fileFd, ProgressReader& progress, LogForwarder& log, const LineShape& shape,
                 Pipes more = {}, const std::function<void()>& tick = {}) {
  std::uint64_t said = 0;
  const auto activity = [&] {
    struct stat now {};
    return said + (fstat(fileFd, &now) == 0 ? static_cast<std::uint64_t>(now.st_size) : 0);
  };
  more.insert(more.begin(), {{&child.progress,
                              [&](std::string_view d) {
                                said += d.size();
                                const std::string lines = progress.feed(d);
                                std::size_t start = 0;
                                for (std::size_t nl; (nl = lines.find('\n', start)) != std::string::npos;
                                     start = nl + 1)
                                  status().sayProgress(shape(std::string_view(lines).substr(start, nl + 1 - start)));
                              }},
                             {&child.err, [&](std::string_view d) {
                                said += d.size();
                                log.feed(d);
                              }}});
  drain(more, [&] {
    if (tick) tick();
    killWhenStalled(child.process, activity());
  });
  log.finish();
  const int code = waitFfmpeg(child);
  if (code == kNotStarted) say("ffmpeg could not be started\n");
  return code;
}

// Whether FFmpeg reads a file through descriptor `fd` as one a player opens:
// ffprobe finds its streams (an MP4 cut before its index does not open at all).
bool plays(int fd, const std::string& path) {
  const std::optional<DescriptorLink> link = DescriptorLink::make(path, kFileFd);
  if (!link) return false;
  FfmpegSpec setup;
  setup.argv = probeArguments(link->path());
  setup.captureStdout = true;
  setup.passed = {{fd, kFileFd}};
  setup.forwardStops = false;
  std::optional<FfmpegChild> child = startFfmpeg(setup);
  if (!child) return false;
  std::string flat;
  drain({{&child->out, [&](std::string_view d) { flat.append(d); }}, {&child->err, [](std::string_view) {}}});
  const std::optional<int> code = child->process.wait();
  return code == 0 && !parseFlatProbe(flat).streams.empty();
}

// The options that make a conversion read less than its whole input.
bool readsWholeInput(const LegacyRequest& request) {
  if (request.inputs.size() != 1 || !request.seek.empty() || !request.frames.empty()) return false;
  for (const auto* options : {&request.inputOptions, &request.passThrough})
    for (const std::string& option : *options)
      if (option == "-t" || option == "-to" || option == "-ss" || option == "-fs" || option.starts_with("-frames") ||
          option == "-vframes" || option == "-sseof")
        return false;
  struct stat st {};
  return stat(request.inputs.front().c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// ffprobe of the input, run beside the conversion: its length in seconds, to
// tell a run that ended early from a finished one.
class LengthProbe {
 public:
  explicit LengthProbe(const std::string& input) {
    FfmpegSpec setup;
    setup.argv = probeArguments(input);
    setup.captureStdout = true;
    setup.forwardStops = false;
    child_ = startFfmpeg(setup);
  }
  UniqueFd* out() { return child_ ? &child_->out : &none_; }
  UniqueFd* err() { return child_ ? &child_->err : &none_; }
  void feed(std::string_view data) { flat_.append(data); }
  /// Reaps ffprobe once it has said all: it is not left a zombie beside
  /// FFmpeg for the whole conversion.
  void reapWhenDone() {
    if (child_ && !code_ && !child_->out && !child_->err) code_ = child_->process.tryWait();
  }
  /// The length; 0 when unknown.
  double seconds() {
    if (child_ && !code_) code_ = child_->process.wait();
    if (code_ != 0) return 0;
    const auto value = kx::textToReal(parseFlatProbe(flat_).duration);
    return value && std::isfinite(*value) ? *value : 0;
  }

 private:
  std::optional<FfmpegChild> child_;
  std::optional<int> code_;
  UniqueFd none_;
  std::string flat_;
};

std::string reasonUnreadable(const std::string& path) {
  struct stat st {};
  if (path.empty()) return "no file named";
  if (stat(path.c_str(), &st) != 0) return "no such file";
  if (S_ISDIR(st.st_mode)) return "a folder, not a file";
  if (st.st_size == 0) return "empty file";
  return "not a media file FFmpeg can read";
}

}  // namespace

int runProbe(const LegacyRequest& request) {
  const std::string& input = request.inputs.front();
  FfmpegSpec setup;
  setup.argv = probeArguments(input);
  setup.captureStdout = true;
  std::optional<FfmpegChild> child = startFfmpeg(setup);
  if (!child) {
    say(formatUnknownFormat("ffprobe could not be started"));
    return 1;
  }
  std::string flat;
  drain({{&child->out, [&](std::string_view d) { flat.append(d); }}, {&child->err, [](std::string_view) {}}});
  const int code = waitFfmpeg(*child);
  const MediaInfo info = parseFlatProbe(flat);
  if (code != 0 || (info.formatName.empty() && info.streams.empty())) {
    say(formatUnknownFormat(code == kNotStarted ? "ffprobe could not be started" : reasonUnreadable(input)));
    return 1;
  }
  say(formatProbeReport(info));  // one write: Kestrelix reads it as one chunk
  return 1;
}

int runGrab(const LegacyRequest& request) {
  struct stat st {};
  if (!request.overwrite && stat(request.output.c_str(), &st) == 0) {
    say("File '" + request.output + "' already exists. Exiting.\n");
    return 1;
  }
  removeStaleFrameTemporaries(request.output);
  const FfmpegPlan plan = planGrab(request);
  for (const auto& note : plan.notes) say(note + "\n");
  FfmpegSpec setup;
  setup.argv = plan.argv;
  setup.captureStdout = true;
  std::optional<FfmpegChild> child = startFfmpeg(setup);
  if (!child) {
    say("ffmpeg could not be started\n");
    return kNotStarted;
  }
  std::string jpeg;
  LogForwarder log;
  drain({{&child->out, [&](std::string_view d) { jpeg.append(d); }},
         {&child->err, [&](std::string_view d) { log.feed(d); }}});
  log.finish();
  const int code = waitFfmpeg(*child);
  if (code == kNotStarted) say("ffmpeg could not be started\n");
  if (code != 0) return code;
  if (jpeg.empty()) {
    say("No frame at that position; the frame file is left as it was.\n");
    return 1;
  }
  if (!replaceFrameFile(request.output, jpeg)) {
    say("Could not write '" + request.output + "'.\n");
    return 1;
  }
  return 0;
}

// ---- fitting in a size: the probe and the passes of mediatool/fit_run.cpp ----

namespace {

std::optional<MediaInfo> probeForFit(const std::string& input) {
  FfmpegSpec setup;
  setup.argv = probeArguments(input);
  setup.captureStdout = true;
  std::optional<FfmpegChild> child = startFfmpeg(setup);
  if (!child) return std::nullopt;
  std::string flat;
  drain({{&child->out, [&](std::string_view d) { flat.append(d); }}, {&child->err, [](std::string_view) {}}});
  if (waitFfmpeg(*child) != 0) return std::nullopt;
  return parseFlatProbe(flat);
}

// One pass, run as a conversion runs its FFmpeg, with its progress moved into
// the pass's span of the whole.
PassOutcome runFitPass(const std::vector<std::string>& argv, const ProgressSpan& span, int fileFd) {
  FfmpegSpec setup;
  setup.argv = argv;
  setup.deathSignal = SIGTERM;
  setup.progressFd = kProgressFd;
  setup.passed = {{fileFd, kFileFd}};
  std::optional<FfmpegChild> child = startFfmpeg(setup);
  if (!child) {
    say("ffmpeg could not be started\n");
    return {kNotStarted, false};
  }
  ProgressReader progress;
  LogForwarder log;
  const int code = followFfmpeg(*child, fileFd, progress, log,
                                [&](std::string_view line) { return spanProgressLine(line, span); });
  return {code, log.outputUnfinished()};
}

}  // namespace

int runConversion(const LegacyRequest& request) {
  if (const auto refusal = conversionRefusal(request)) {
    say(*refusal + "\n");
    return 1;
  }
  // The folder as it is now, whatever happens to a link on the way later.
  const std::string output = withRealFolder(request.output);
  struct stat st {};
  if (!request.overwrite && lstat(output.c_str(), &st) == 0) {
    say("File '" + request.output + "' already exists. Exiting.\n");
    return 1;
  }
  if (!request.fitBytes.empty()) return runFittedConversion(request, probeForFit, runFitPass, plays);
  // FFmpeg writes a file of our own, through the descriptor it was made
  // with; a file of the output's name is replaced only once the conversion
  // has finished, and never by a stopped or shortened one.
  std::optional<WorkFile> work = makeWorkFile(output);
  const std::optional<DescriptorLink> fdName =
      work ? DescriptorLink::make(work->path, kFileFd) : std::nullopt;
  if (!fdName) {
    const int error = errno;
    if (work) unlink(work->path.c_str());
    say("Could not write '" + request.output + "': " + std::strerror(error) + "\n");
    return 1;
  }
  // With no file of that name yet, the name shows the file as it grows: a
  // second name of the work file, taken only where nothing exists. It is the
  // partial file if the run is stopped, and goes if the run fails.
  struct stat held {};
  const bool shown = fstat(work->fd.get(), &held) == 0 && link(work->path.c_str(), output.c_str()) == 0;
  const auto stillShown = [&] {
    struct stat now {};
    return shown && lstat(output.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino;
  };
  const auto dropWork = [&] {
    if (stillShown()) unlink(output.c_str());
    if (work->stillNamed()) unlink(work->path.c_str());
  };
  // The private name keeps the output's extension, so FFmpeg picks the same muxer.
  LegacyRequest toWorkFile = request;
  toWorkFile.output = fdName->path();
  toWorkFile.overwrite = true;  // it is ours, and empty
  const FfmpegPlan plan = planConversion(toWorkFile, kProgressFd);
  for (const auto& note : plan.notes) say(note + "\n");

  std::optional<LengthProbe> length;
  if (readsWholeInput(request)) length.emplace(request.inputs.front());
  FfmpegSpec setup;
  setup.argv = plan.argv;
  setup.deathSignal = SIGTERM;  // FFmpeg finishes the file it writes, so what is left plays
  setup.progressFd = kProgressFd;
  setup.passed = {{work->fd.get(), kFileFd}};
  std::optional<FfmpegChild> child = startFfmpeg(setup);
  if (!child) {
    dropWork();
    say("ffmpeg could not be started\n");
    return kNotStarted;
  }
  ProgressReader progress;
  LogForwarder log(request.inputs.empty() ? std::string() : request.inputs.front(), fdName->path(), work->path);
  UniqueFd none;
  const int code = followFfmpeg(
      *child, work->fd.get(), progress, log, [](std::string_view line) { return std::string(line); },
      {{length ? length->out() : &none, [&](std::string_view d) { length->feed(d); }},
       {length ? length->err() : &none, [](std::string_view) {}}},
      [&] {
        if (length) length->reapWhenDone();
      });
  const double expected = length ? length->seconds() : 0;
  const bool stopAsked = stopRequested();
  const bool cutShort =
      code == 0 && !stopAsked && (log.inputCutShort() || endedShort(expected, progress.reachedSeconds()));
  const bool finished = code == 0 && !log.outputUnfinished() && !cutShort;

  if (finished) {
    if (stillShown()) {
      fsync(work->fd.get());
      if (work->stillNamed()) unlink(work->path.c_str());  // the output's name holds it already
      return 0;
    }
    if (placeFinished(*work, output)) return 0;
    say("Could not write '" + request.output + "': " + std::strerror(errno) + "\n");
    dropWork();
    return 1;
  }
  if (cutShort) {
    // Never in the output's place: what is there stays as it was.
    say(std::string(protocol::kSourceCutShort) + "\n");
    if (stillShown()) unlink(output.c_str());
    if (work->stillNamed() && fstat(work->fd.get(), &st) == 0 && st.st_size > 0) {
      if (const auto placed = placeStopped(work->path, output, FinalName::Never))
        say("The shortened file is '" + *placed + "'.\n");
    } else if (work->stillNamed()) {
      unlink(work->path.c_str());
    }
    say(std::string(protocol::kConversionFailed) + "\n");
    return 1;
  }
  const bool kept = stopAsked && fstat(work->fd.get(), &st) == 0 && st.st_size > 0 && work->stillNamed() &&
                    plays(work->fd.get(), work->path);
  if (stopAsked && !kept) {
    dropWork();
    say(std::string(protocol::kStoppedFileRemoved) + "\n");
    return code == 0 ? 1 : code;
  }
  if (kept && stillShown()) {
    unlink(work->path.c_str());  // the output's name holds it already
    return code;
  }
  if (kept) {
    if (const auto placed = placeStopped(work->path, output))
      say("The stopped conversion's file is '" + *placed + "'.\n");
  } else {
    dropWork();
  }
  if (code == 0) {
    say(std::string(protocol::kConversionFailed) + "\n");
    return 1;
  }
  return code;
}

int runTidy(const std::string& folder) {
  for (const LeftoverOutcome& outcome : tidyLeftovers(folder, plays)) {
    if (outcome.keptAs.empty()) say("Removed the unfinished file '" + outcome.workFile + "'.\n");
    else say("The stopped conversion's file is '" + outcome.keptAs + "'.\n");
  }
  return 0;
}

}  // namespace kx::media
