// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/form3.h"

#include <sys/stat.h>

#include <chrono>

#include "common/tool_protocol.h"
#include "conversion/conversion_command.h"
#include "process/end_tool.h"
#include "platform/short_path.h"
#include "process/console_capture.h"
#include "process/kill_process.h"

namespace kx {

void Form3::endConversionTools() { EndMediaTools(endByName_); }

Form3::Form3(std::unique_ptr<ConversionView> view, std::string appFolder)
    : Form3(std::move(view), appFolder, portableWorkFolders(appFolder)) {}

Form3::Form3(std::unique_ptr<ConversionView> view, std::string appFolder, WorkFolders folders)
    : view_(std::move(view)), appFolder_(std::move(appFolder)), folders_(std::move(folders)) {}

// Out of line, where ConsoleCapture is complete.
Form3::~Form3() = default;

std::unique_ptr<ConsoleCapture> Form3::freshRunner() {
  auto runner = std::make_unique<ConsoleCapture>();
  runner->setReadHandler([host = this, life = epoch_.ticket()](std::string_view data) {
    if (life.ownerAlive()) host->conApp2_ReadProcess(data);
    return ConsoleCapture::ReadResult::KeepReading;
  });
  runner->setEventPump([host = this, life = epoch_.ticket()] {
    if (life.ownerAlive()) host->view_->pumpEvents();
  });
  return runner;
}

void Form3::dropRunner() {
  if (!conApp2) return;
  epoch_.advance();
  conApp2.reset();  // a run on the stack acts as cancelled
  view_->conversionEnded({ConversionResult::End::Stopped, {}, {}, {}, {}});
}

void Form3::Form_Load() {
  dropRunner();
  conApp2 = freshRunner();
  n = 0;
}

void Form3::startconv2(const ConversionRequest& request) {
  replaceRunningConversion();
  if (const std::optional<ConversionPlan> plan = planConversion(request)) runConversion(*plan);
}

// A second Resize replaces the running conversion (the table at the top of
// app/form1.h).
void Form3::replaceRunningConversion() {
  if (conApp2) {
    // A conversion may be running further up the stack (a second Resize from
    // inside its wait). Its tool is ended here rather than left stalled on an
    // unread pipe, possibly writing the same file as the next one; its runner
    // is replaced below, which ends its reading.
    epoch_.advance();
    endToolProcess(conApp2->ProcessFd(), kToolEndGrace);
  }
  // A runner replaced (here or by a nested call) or dropped with this host is
  // destroyed under its run, which then returns as if cancelled.
  conApp2 = freshRunner();
}

std::optional<Form3::ConversionPlan> Form3::planConversion(const ConversionRequest& request) {
  ConversionPlan plan;
  // Kept with the run: another video may be selected while this one converts.
  plan.video = request.video;
  videoname = conversionInputName(ShortPath(plan.video));
  plan.shortAppFolder = ShortPath(appFolder_);
  plan.shortOutputFolder = folders_.shortConversionFolder();
  // No private folder for the short names: no command on an empty path (a
  // video that is gone keeps its empty name and fails as a missing video).
  if (!commandPathsShort(plan.video, videoname, {plan.shortAppFolder, plan.shortOutputFolder})) {
    view_->showMessage(shortPathsRefusal({}, appFolder_));
    return std::nullopt;
  }
  outputfile = conversionOutputFile(plan.shortOutputFolder, request.title);

  ConversionCommandInputs in;
  in.toolPath = conversionToolPath(plan.shortAppFolder);
  in.videoname = videoname;
  in.outputfile = outputfile;
  in.settings = request.settings;
  in.settings.size = check_multipl2(request.settings.size);
  const auto command = buildConversionCommand(in);
  if (!command) return std::nullopt;
  plan.command = *command;
  plan.outputPath = conversionOutputPath(in);
  plan.fitBytes = in.settings.fitBytes;
  plan.durationSeconds = request.durationSeconds;
  return plan;
}

void Form3::runConversion(const ConversionPlan& plan) {
  toolOutput_.clear();
  runOutput_ = withRealPath(plan.outputPath, plan.shortOutputFolder, folders_.conversionFolder);
  runFitBytes_ = plan.fitBytes;
  runDurationSeconds_ = plan.durationSeconds;
  view_->conversionStarted(plan.durationSeconds);
  ConsoleCapture* const runner = conApp2.get();
  if (!runner) return;
  const RunEpoch::Ticket ticket = epoch_.ticket();
  const auto started = std::chrono::system_clock::now();
  const std::int32_t exitCode = runner->RunProcess(plan.command);
  // A Stop, a drop, a second Resize or the host's own end while it waited:
  // the conversion was ended on purpose (and this host may be gone).
  if (!ticket.holds()) return;
  judgeEndedRun(exitCode, outputWrittenSince(plan.outputPath, started),
                {{plan.shortOutputFolder, folders_.conversionFolder}, {plan.shortAppFolder, appFolder_}},
                {videoname, plan.video});
}

void Form3::judgeEndedRun(std::int32_t exitCode, bool outputWritten, const std::vector<AliasOf>& folders,
                          const AliasOf& video) {
  std::string toolSaid = toolOutput_.text();
  for (const AliasOf& folder : folders) toolSaid = withRealPath(toolSaid, folder.alias, folder.real);
  toolSaid = withRealPath(toolSaid, video.alias, video.real);
  ConversionEnd end{exitCode, outputWritten, toolSaid, {}};
  if (struct stat st {}; stat(video.real.c_str(), &st) != 0) end.missingVideo = video.real;
  const auto message = conversionFailureMessage(end);
  using End = ConversionResult::End;
  view_->conversionEnded(
      {message ? End::Failed : End::Finished, message.value_or(""), runOutput_, video.real, runFitBytes_});
  if (!message) return;
  view_->showProgressReset();
  view_->showMessage(*message);
}

SizeTexts Form3::check_multipl2(const SizeTexts& typed) {
  const auto even = evenSizeTexts(typed);
  if (!even) return typed;
  if (even->height != typed.height) view_->setTextresh(even->height);
  if (even->width != typed.width) view_->setTextresw(even->width);
  return *even;
}

// Stop pre-empts the running conversion; a probe or grab is not this host's.
void Form3::stopConversion() {
  epoch_.advance();
  // Its own tool first, while what it says as it ends can still be read: a
  // stopped file that could not be finished is not kept, and the user is told.
  std::string lastWords;
  if (conApp2) {
    endToolProcess(conApp2->ProcessFd(), kToolEndGrace);
    lastWords = conApp2->TakeUnread();
    conApp2->Cancel();
  }
  view_->setProgress(0, progressBarText(0));
  view_->conversionEnded({ConversionResult::End::Stopped, {}, {}, {}, {}});
  endConversionTools();
  if (lastWords.find(protocol::kStoppedFileRemoved) != std::string::npos)
    view_->showMessage(std::string(protocol::kStoppedFileRemoved));
}

void Form3::conApp2_ReadProcess(std::string_view readData) {
  toolOutput_.append(readData);
  receiving(readData);
}

void Form3::receiving(std::string_view data) {
  if (const auto reading = readProgress(data, runDurationSeconds_)) update_progress(*reading);
}

void Form3::update_progress(const ProgressReading& reading) {
  view_->setProgress(reading.percent, progressBarText(reading.percent));
  if (reading.seconds) view_->conversionProgressed(*reading.seconds);
  update_froll();
  view_->setLabel1(progressLabelText(reading.percent));
}

void Form3::update_froll() {
  for (int i = 0; i < 3; ++i) view_->pumpEvents();
  view_->setRollPicture(n);
  ++n;
  if (n > 1) n = 0;
}

}  // namespace kx
