// SPDX-License-Identifier: GPL-3.0-or-later
// The warm grabber behind the time bar (preview/warm_grabber.h): started
// beside the first frame of a selection, ended by the next selection and by
// the close; it ends itself after an idle minute and is started again at the
// next move. It is fed the one-shot grab's own command line. Whatever it
// cannot carry out in time (missing, stuck, dead) the one-shot grab on conApp
// does, so the frame appears all the same.

#include <QSlider>

#include <chrono>

#include "app/form1.h"
#include "app/picture_box.h"
#include "preview/frame_grab_command.h"
#include "preview/preview_fit.h"
#include "preview/warm_grabber.h"

namespace kx {
namespace {

using namespace std::chrono_literals;

constexpr int kIdleMs = 60000;
// Each answer has this long to come; a server that misses it is given up.
constexpr auto kAnswerDeadline = 3s;
// How often the wait lets the window handle its events.
constexpr auto kPumpStep = 10ms;
// The keyframe picture's box: the preview area at twice its design size.
constexpr int kKeyframeWidth = 640, kKeyframeHeight = 360;

}  // namespace

std::string Form1::frameGrabLine(std::int32_t frame_time) const {
  return frameGrabCommand(shortAppFolder(), frame_time, shortVideoPath(), workFolders_.shortFrameFolder());
}

void Form1::startWarmGrabber() {
  endWarmGrabber();
  if (!commandPathsShort() || isClosing()) return;
  auto grabber = std::make_shared<WarmGrabber>(frameGrabToolPath(shortAppFolder()),
                                               workFolders_.shortFrameFolder(), kIdleMs);
  if (grabber->start()) warm_ = std::move(grabber);
}

void Form1::endWarmGrabber() {
  // A wait further up the stack holds its own reference and finds it stopped.
  if (warm_) warm_->stop();
  warm_.reset();
}

void Form1::drawTimeBarPicture() {
  Picture1->setLogicalSize(kPreviewDesignSize.width, kPreviewDesignSize.height);
  tslidech = true;
  load_frame();
}

bool Form1::showWarmTimeBarFrame(const RunEpoch::Ticket& ticket) {
  const std::shared_ptr<WarmGrabber> grabber = warm_;
  if (!grabber || !commandPathsShort()) return false;
  if (!grabber->running() && !grabber->start()) return false;
  // Moves during the wait are deferred by tslide_Click; each one replaces the
  // request, and the server drops the older one between two packets.
  const RunNesting<ConAppRun>::Scope scope(conAppRuns_, ConAppRun::Grab);
  const auto send = [&] {
    conAppRuns_.forgetDeferred();
    return grabber->request(frameGrabLine(tslide->value()), true, kKeyframeWidth, kKeyframeHeight);
  };
  std::optional<std::uint32_t> id = send();
  auto deadline = std::chrono::steady_clock::now() + kAnswerDeadline;
  while (id) {
    if (!ticket.holds()) return true;  // a newer selection or the close: nothing to draw
    if (conAppRuns_.hasDeferred()) {
      id = send();
      deadline = std::chrono::steady_clock::now() + kAnswerDeadline;
      continue;
    }
    const auto answer = grabber->next(kPumpStep);
    if (!answer) {
      if (!grabber->running() || std::chrono::steady_clock::now() > deadline) break;
      pumpEvents();
      continue;
    }
    if (answer->id != *id) continue;
    switch (answer->stage) {
      case grabserve::Stage::Keyframe:
        if (answer->exitCode == 0) drawTimeBarPicture();
        deadline = std::chrono::steady_clock::now() + kAnswerDeadline;
        pumpEvents();  // painted before the exact frame's wait
        break;
      case grabserve::Stage::Exact:
        // As the one-shot grab: whatever the frame file holds is shown.
        drawTimeBarPicture();
        return true;
      case grabserve::Stage::Unsupported:
        return false;
      case grabserve::Stage::Abandoned:
        break;
    }
  }
  if (!ticket.holds()) return true;
  // Missing, stuck or dead: ended now (started again at the next move), and
  // the one-shot grab shows the frame.
  grabber->stop();
  return false;
}

}  // namespace kx
