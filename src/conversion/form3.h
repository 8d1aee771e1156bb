// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Form3: the conversion host. Owned by the main window and never shown, it owns
// the conversion runner, builds and runs the conversion command and turns the
// tool's "time" values into the progress display.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/conversion_outcome.h"
#include "conversion/conversion_progress.h"
#include "conversion/conversion_request.h"
#include "conversion/conversion_view.h"
#include "platform/work_folders.h"
#include "process/kill_process.h"
#include "process/run_guard.h"

namespace kx {

class ConsoleCapture;

class Form3 {
 public:
  /// `view` is the main window's side; `appFolder` the application folder
  /// (tools); `folders` where the converted files go (by default the portable
  /// layout's converted_files).
  Form3(std::unique_ptr<ConversionView> view, std::string appFolder);
  Form3(std::unique_ptr<ConversionView> view, std::string appFolder, WorkFolders folders);
  Form3(const Form3&) = delete;
  Form3& operator=(const Form3&) = delete;
  /// Drops the runner: a startconv2 still on the stack then returns without
  /// touching this object again.
  ~Form3();

  // ---- Load and drop
  /// Stops and replaces the runner; the animation starts again at picture 0.
  void Form_Load();
  /// Stops and drops the runner and ends nothing: the owner ends the tools by
  /// name itself (the main window's close). No verdict on the run; a waiting
  /// startconv2 returns as soon as the event pump hands control back.
  void dropRunner();
  /// How tools are ended by name (EndProcesses with kToolEndGrace unless set).
  void setToolEnder(EndByName ender) { endByName_ = std::move(ender); }

  // ---- Conversion
  /// Builds the conversion command for `request` and runs it on a fresh
  /// runner; returns when the tool's output has ended or the run was
  /// cancelled. Entered again from the event pump (a second Resize), it ends
  /// the running conversion's tool before the new one starts. A conversion
  /// that ended by itself without finishing its file shows 0 and a message.
  void startconv2(const ConversionRequest& request);
  /// A conversion about to start: the bar and its label at 0.
  void showProgressReset() { view_->showProgressReset(); }
  /// The Stop action: cancels the run, shows 0 and "0%", and ends the tool
  /// processes by name.
  void stopConversion();

 private:
  friend class Form3TestAccess;

  /// Makes the width and height fields even (height first) and returns the
  /// sizes as the command carries them.
  SizeTexts check_multipl2(const SizeTexts& typed);
  // ---- Progress
  void conApp2_ReadProcess(std::string_view readData);
  void receiving(std::string_view data);
  void update_progress(const ProgressReading& reading);
  void update_froll();

  // ---- State
  std::unique_ptr<ConsoleCapture> conApp2;
  std::int16_t n = 0;        // index of the next animation picture
  std::string videoname;     // input path exactly as the command carries it
  std::string outputfile;    // output path without the optional ".avi"

  std::unique_ptr<ConsoleCapture> freshRunner();
  void endConversionTools();
  /// What one conversion needs, made from its request at its start.
  struct ConversionPlan {
    std::string video;              // as the user chose it
    std::string shortAppFolder;
    std::string shortOutputFolder;
    std::string command;
    std::string outputPath;         // as the command names it
    std::optional<std::int64_t> fitBytes;
    std::optional<std::int32_t> durationSeconds;
  };
  /// Ends the conversion a second Resize replaces (if any) and puts a fresh
  /// runner in place.
  void replaceRunningConversion();
  /// Makes the request into a plan, making the size fields even;
  /// nullopt when there is nothing to run (the user has been told when a
  /// folder stood in the way).
  std::optional<ConversionPlan> planConversion(const ConversionRequest& request);
  /// Runs the plan on the current runner and judges how it ended, unless it
  /// was ended on purpose meanwhile.
  void runConversion(const ConversionPlan& plan);
  /// A path as the command held it (its short alias) and as the user knows it.
  struct AliasOf {
    std::string alias;
    std::string real;
  };
  /// After a conversion that ended by itself: when its file was not finished,
  /// the displays show 0 and the user is told why.
  /// `folders`: the output folder, then the application folder.
  void judgeEndedRun(std::int32_t exitCode, bool outputWritten, const std::vector<AliasOf>& folders,
                     const AliasOf& video);

  std::unique_ptr<ConversionView> view_;
  std::string appFolder_;
  WorkFolders folders_;
  OutputTail toolOutput_;  // of the current conversion
  std::string runOutput_;  // its output file, as the user knows it
  std::optional<std::int64_t> runFitBytes_;  // the size it must fit in, when Fit in is on
  std::optional<std::int32_t> runDurationSeconds_;  // its video's length, for the progress
  EndByName endByName_;
  // Advanced by every Stop, dropped and replaced runner: a conversion whose
  // ticket no longer holds was ended on purpose and gets no verdict. The
  // runners' handlers hold tickets too, so a run that outlives this host
  // calls nothing.
  RunEpoch epoch_;
};

}  // namespace kx
