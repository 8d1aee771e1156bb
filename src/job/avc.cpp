// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/avc.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "common/tool_paths.h"
#include "platform/app_folder.h"
#include "platform/short_path.h"
#include "process/captured_child.h"
#include "process/kill_process.h"

namespace kx {
namespace {

constexpr int kPollIntervalMs = 300;
// A poll takes what is waiting in reads of this size, so that a talkative tool
// never fills the pipe and stalls; the bound keeps one tick short.
constexpr std::size_t kReadSize = 256;
constexpr int kMaxReadsPerPoll = 256;

}  // namespace

AVC::AVC(PollTimer& timer, std::string appFolder) : timer_(timer), appFolder_(std::move(appFolder)) {
  timer_.setTickHandler([this] { poll(); });
}

AVC::AVC(PollTimer& timer) : AVC(timer, applicationFolder()) {}

AVC::~AVC() { timer_.setTickHandler(nullptr); }

void AVC::raiseError(const std::string& message) {
  if (ErrorEvent) ErrorEvent(message);
}

void AVC::ConvertMedia(bool OverWrite) {
  if (props_.SourceFile.empty()) return raiseError("No source filename defined");
  if (props_.DestFile.empty()) return raiseError("No destination filename defined");

  const std::string converter = tools::jobConverterPath(appFolder_);
  lastCommandLine_ = avcCommandLine(ShortPath(converter), props_, OverWrite);
  std::error_code ec;
  if (!std::filesystem::exists(converter, ec)) return raiseError("Unable to locate " + std::string(tools::kJobConverterName));

  // The job's tool is named by its path (no PATH search) and polled.
  auto started =
      startCapturedChild(lastCommandLine_, {.lookup = ChildPlan::Lookup::AsGiven, .nonBlockingReads = true});
  if (!started) return;
  // A second job started while one runs takes over the events; the first
  // tool's pipe is closed and the tool reaped once it exits.
  running_ = std::move(started);
  timer_.setInterval(kPollIntervalMs);
  timer_.setEnabled(true);
}

// As Stop does: the tool gets to put its partial file in place.
void AVC::CancelConvert() { EndProcesses(tools::kJobConverterName, kToolEndGrace); }

void AVC::poll() {
  if (!running_) return;
  const pid_t tool = running_->pid();
  const int readFd = running_->pipe(0).get();

  bool ended = false;
  char buffer[kReadSize];
  for (int reads = 0; reads < kMaxReadsPerPoll; ++reads) {
    const ssize_t got = read(readFd, buffer, sizeof buffer);
    if (got > 0) continue;  // the text itself is not needed
    if (got < 0 && errno == EINTR) continue;
    // Nothing waiting yet is not the end: the tool is only silent.
    ended = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    break;
  }

  if (Converting) Converting();
  if (!ended) return;

  // A Converting handler that started another job has let this tool go already.
  if (!running_ || running_->pid() != tool) return;
  running_.reset();
  timer_.setEnabled(false);
  props_ = AvcProperties{};
  if (Complete) Complete();
}

}  // namespace kx
