// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// AVC: a conversion job described by properties. It builds a command line for
// the converter stored as "avf.dll" in the application folder, starts it with
// its console output on a pipe, polls that pipe on a borrowed timer and reports
// through events.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

#include "job/avc_command.h"
#include "job/poll_timer.h"
#include "process/child_process.h"

namespace kx {

class AVC {
 public:
  /// Takes the timer (its ticks now run poll()) and the application folder
  /// that holds "avf.dll".
  AVC(PollTimer& timer, std::string appFolder);
  /// The same in the running program's own folder.
  explicit AVC(PollTimer& timer);
  AVC(const AVC&) = delete;
  AVC& operator=(const AVC&) = delete;
  /// Drops the timer without disabling it (its ticks then do nothing). A tool
  /// still running is left to end by itself; its pipe is closed and the
  /// process reaped once it exits.
  ~AVC();

  // ---- Write-only properties: stored as given, no checking.
  void SourceFile(const std::string& StrValue) { props_.SourceFile = StrValue; }
  void DestFile(const std::string& StrValue) { props_.DestFile = StrValue; }
  void VideoBitrate(const std::string& StrValue) { props_.VideoBitrate = StrValue; }
  void VideoFrameRate(const std::string& StrValue) { props_.VideoFrameRate = StrValue; }
  void VideoSize(const std::string& StrValue) { props_.VideoSize = StrValue; }
  void VideoCodec(const std::string& StrValue) { props_.VideoCodec = StrValue; }
  void VideoFourCCTag(const std::string& StrValue) { props_.VideoFourCCTag = StrValue; }
  void VideoAspectRatio(const std::string& StrValue) { props_.VideoAspectRatio = StrValue; }
  void VideoBitrateTolerance(const std::string& StrValue) { props_.VideoBitrateTolerance = StrValue; }
  void ForceFormat(const std::string& StrValue) { props_.ForceFormat = StrValue; }
  void TargetFormat(const std::string& StrValue) { props_.TargetFormat = StrValue; }
  void RateControlBuffer(const std::string& StrValue) { props_.RateControlBuffer = StrValue; }
  void GroupOfPictureSize(const std::string& StrValue) { props_.GroupOfPictureSize = StrValue; }
  void VideoQuantiserScale(const std::string& StrValue) { props_.VideoQuantiserScale = StrValue; }
  void MaxVideoBitrate(const std::string& StrValue) { props_.MaxVideoBitrate = StrValue; }
  void DeInterlace(bool value) { props_.DeInterlace = value; }
  void SameQuality(bool value) { props_.SameQuality = value; }
  void AudioCodec(const std::string& StrValue) { props_.AudioCodec = StrValue; }
  void AudioFourCCTag(const std::string& StrValue) { props_.AudioFourCCTag = StrValue; }
  void AudioBitrate(const std::string& StrValue) { props_.AudioBitrate = StrValue; }
  void AudioSamples(const std::string& StrValue) { props_.AudioSamples = StrValue; }
  void AudioChannels(const std::string& StrValue) { props_.AudioChannels = StrValue; }

  /// Checks the file names and the converter, builds the command line, starts
  /// the tool and starts polling every 300 ms. Refusals raise ErrorEvent;
  /// a failed start raises nothing.
  void ConvertMedia(bool OverWrite);
  /// Ends every process of ours whose executable name ends with "avf.dll"
  /// (SIGTERM, so the tool places its partial file, SIGKILL after a grace)
  /// and returns once they are gone; the job then completes through its next
  /// poll.
  void CancelConvert();
  /// One timer tick: takes what the tool wrote (without waiting), raises
  /// Converting, and once the tool's output has ended resets the job and
  /// raises Complete. The job must not be destroyed from inside Converting.
  void poll();

  // ---- Events
  std::function<void()> Converting;
  std::function<void()> Complete;
  std::function<void(const std::string& ErrorMessage)> ErrorEvent;

  /// The command line the last ConvertMedia built ("" before any); read-only,
  /// for callers that want to show or check it.
  const std::string& lastCommandLine() const { return lastCommandLine_; }
  /// The running tool's process id, 0 when no tool runs.
  pid_t processId() const { return running_ ? running_->pid() : 0; }

 private:
  void raiseError(const std::string& message);

  PollTimer& timer_;
  std::string appFolder_;
  AvcProperties props_;
  std::optional<Child> running_;  // dropping it closes the pipe and reaps the tool
  std::string lastCommandLine_;
};

}  // namespace kx
