// SPDX-License-Identifier: GPL-3.0-or-later
#include "mediatool/tool_runs.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "common/exit_codes.h"
#include "common/text.h"
#include "common/tool_protocol.h"
#include "mediatool/ffmpeg_child.h"
#include "mediatool/ffmpeg_plan.h"
#include "mediatool/fit_run.h"
#include "mediatool/frame_file.h"
#include "mediatool/output_file.h"
#include "mediatool/probe_report.h"
#include "mediatool/progress_text.h"
#include "mediatool/write_failure.h"

namespace kx::media {
namespace {

constexpr int kProgressFd = 3;
// A run answers kNotStarted when ffmpeg could not be started, as a shell
// would; a child that exits with it says the same of a program it could not start.

// A failed write is let be: nobody reads any more, and the work goes on regardless.
void say(const std::string& text) { (void)writeAll(STDERR_FILENO, text); }

using Sink = std::function<void(std::string_view)>;

// Reads every given pipe until all are closed, handing each piece of data to
// its sink; `tick`, when given, runs at least every kTickMs meanwhile. Closes
// the descriptors.
constexpr int kTickMs = 100;
void drain(std::initializer_list<std::pair<UniqueFd*, Sink>> pipes, const std::function<void()>& tick = {}) {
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
    const int ready = poll(fds.data(), fds.size(), tick ? kTickMs : -1);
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

// FFmpeg's own messages, a line at a time, with the word "time" broken up.
class LogForwarder {
 public:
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

 private:
  void emit(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) return;
    if (reportsUnfinishedOutput(line)) outputUnfinished_ = true;
    say(withoutTimeWord(line) + "\n");
  }
  std::string pending_;
  bool outputUnfinished_ = false;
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
PassOutcome runFitPass(const std::vector<std::string>& argv, const ProgressSpan& span) {
  FfmpegSpec setup;
  setup.argv = argv;
  setup.deathSignal = SIGTERM;
  setup.progressFd = kProgressFd;
  std::optional<FfmpegChild> child = startFfmpeg(setup);
  if (!child) {
    say("ffmpeg could not be started\n");
    return {kNotStarted, false};
  }
  ProgressReader progress;
  LogForwarder log;
  const pid_t ffmpeg = child->process.pid();
  drain({{&child->progress,
          [&](std::string_view d) {
            const std::string lines = progress.feed(d);
            std::size_t start = 0;
            for (std::size_t nl; (nl = lines.find('\n', start)) != std::string::npos; start = nl + 1)
              say(spanProgressLine(std::string_view(lines).substr(start, nl + 1 - start), span));
          }},
         {&child->err, [&](std::string_view d) { log.feed(d); }}},
        [ffmpeg] { killWhenStopOverdue(ffmpeg); });
  log.finish();
  const int code = waitFfmpeg(*child);
  if (code == kNotStarted) say("ffmpeg could not be started\n");
  return {code, log.outputUnfinished()};
}

}  // namespace

int runConversion(const LegacyRequest& request) {
  if (!request.fitBytes.empty()) return runFittedConversion(request, probeForFit, runFitPass);
  if (const auto refusal = multiFileRefusal(request)) {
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
  // FFmpeg writes a file of our own; a file of the output's name is replaced
  // only once the conversion has finished, and never by a stopped one.
  const std::optional<std::string> workFile = makeWorkFile(output);
  if (!workFile) {
    say("Could not write '" + request.output + "': " + std::strerror(errno) + "\n");
    return 1;
  }
  // With no file of that name yet, the name shows the file as it grows: a
  // second name of the work file, taken only where nothing exists. It is the
  // partial file if the run is stopped, and goes if the run fails.
  struct stat work {};
  const bool shown = stat(workFile->c_str(), &work) == 0 && link(workFile->c_str(), output.c_str()) == 0;
  const auto stillShown = [&] {
    struct stat now {};
    return shown && lstat(output.c_str(), &now) == 0 && now.st_dev == work.st_dev && now.st_ino == work.st_ino;
  };
  // The work file keeps the output's extension, so FFmpeg picks the same muxer.
  LegacyRequest toWorkFile = request;
  toWorkFile.output = *workFile;
  toWorkFile.overwrite = true;  // it is ours, and empty
  const FfmpegPlan plan = planConversion(toWorkFile, kProgressFd);
  for (const auto& note : plan.notes) say(note + "\n");
  FfmpegSpec setup;
  setup.argv = plan.argv;
  setup.deathSignal = SIGTERM;  // FFmpeg finishes the file it writes, so what is left plays
  setup.progressFd = kProgressFd;
  std::optional<FfmpegChild> child = startFfmpeg(setup);
  if (!child) {
    if (stillShown()) unlink(output.c_str());
    unlink(workFile->c_str());
    say("ffmpeg could not be started\n");
    return kNotStarted;
  }
  ProgressReader progress;
  LogForwarder log;
  const pid_t ffmpeg = child->process.pid();
  drain({{&child->progress,
          [&](std::string_view d) {
            const std::string lines = progress.feed(d);
            // One line per write, so that a reader never sees half a value.
            std::size_t start = 0;
            for (std::size_t nl; (nl = lines.find('\n', start)) != std::string::npos; start = nl + 1)
              say(lines.substr(start, nl + 1 - start));
          }},
         {&child->err, [&](std::string_view d) { log.feed(d); }}},
        [ffmpeg] { killWhenStopOverdue(ffmpeg); });
  log.finish();
  const int code = waitFfmpeg(*child);
  if (code == kNotStarted) say("ffmpeg could not be started\n");
  const bool finished = code == 0 && !log.outputUnfinished();
  const bool stopped = !finished && stopRequested() && stat(workFile->c_str(), &st) == 0 && st.st_size > 0;
  if ((finished || stopped) && stillShown()) {
    unlink(workFile->c_str());  // the output's name holds it already
    return finished ? 0 : code;
  }
  if (finished) {
    if (placeFinished(*workFile, output)) return 0;
    say("Could not write '" + request.output + "': " + std::strerror(errno) + "\n");
    unlink(workFile->c_str());
    return 1;
  }
  if (stopped) {
    if (const auto placed = placeStopped(*workFile, output))
      say("The stopped conversion's file is '" + *placed + "'.\n");
  } else {
    if (stillShown()) unlink(output.c_str());
    unlink(workFile->c_str());
  }
  if (code == 0) {
    say(std::string(protocol::kConversionFailed) + "\n");
    return 1;
  }
  return code;
}

}  // namespace kx::media
