// SPDX-License-Identifier: GPL-3.0-or-later
// The warm grabber behind the time bar (preview/warm_grabber.h): started
// beside the first frame of a selection, ended by the next selection and by
// the close; it ends itself after an idle minute and is started again at the
// next move. It is fed the one-shot grab's own command line. Whatever it
// cannot carry out in time (missing, stuck, dead) the one-shot grab on conApp
// does, so the frame appears all the same.

#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTimer>

#include <chrono>

#include "app/form1.h"
#include "app/picture_box.h"
#include "preview/answer_deadline.h"
#include "preview/frame_grab_command.h"
#include "preview/preview_fit.h"
#include "preview/warm_grabber.h"
#include "common/time_string.h"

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
  forgetDrag();
  // A wait further up the stack holds its own reference and finds it stopped.
  if (warm_) warm_->stop();
  warm_.reset();
}

void Form1::wireTimeBarDrag() {
  dragPoll_ = new QTimer(this);
  dragPoll_->setInterval(kPumpStep);
  connect(dragPoll_, &QTimer::timeout, this, [this] { collectDragAnswers(); });
  connect(tslide, &QSlider::sliderMoved, this, [this](int position) {
    if (!isClosing()) tslide_Drag(position);
  });
}

void Form1::forgetDrag() {
  if (dragPoll_) dragPoll_->stop();
  dragInFlight_.reset();
  dragPending_ = false;
}

void Form1::tslide_Drag(int position) {
  if (txturl->text().isEmpty()) return;
  Label5->setText(QString::fromStdString(TimeString(position)));
  // A grab waiting further up the stack shows the bar's frame when it returns.
  if (conAppRuns_.busy() || !warm_) return;
  dragPending_ = true;
  sendDragRequest();
}

void Form1::sendDragRequest() {
  if (dragInFlight_ || !dragPending_ || !warm_) return;
  if (!warm_->running() && !warm_->start()) return forgetDrag();
  dragPending_ = false;
  dragInFlight_ = warm_->request(frameGrabLine(tslide->sliderPosition()), grabserve::Pictures::KeyframeOnly,
                                 kKeyframeWidth, kKeyframeHeight);
  dragSent_ = std::chrono::steady_clock::now();
  if (dragInFlight_) dragPoll_->start();
}

void Form1::collectDragAnswers() {
  // A grab's wait reads the answers itself; it has forgotten the drag.
  if (conAppRuns_.busy() || isClosing() || !warm_ || !dragInFlight_) return forgetDrag();
  while (const auto answer = warm_->next(std::chrono::milliseconds(0))) {
    if (answer->id != *dragInFlight_) continue;
    if (answer->exitCode == 0 && answer->stage == grabserve::Stage::Keyframe) drawTimeBarPicture();
    dragInFlight_.reset();
    if (dragPending_) return sendDragRequest();
    dragPoll_->stop();
    return;
  }
  // A server that does not answer in time is left to the release's grab.
  if (!warm_->running() || std::chrono::steady_clock::now() - dragSent_ > kAnswerDeadline) forgetDrag();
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
  forgetDrag();
  const auto send = [&] {
    conAppRuns_.forgetDeferred();
    return grabber->request(frameGrabLine(tslide->value()), grabserve::Pictures::KeyframeThenExact, kKeyframeWidth,
                            kKeyframeHeight);
  };
  const std::uint64_t stopsBefore = stopPresses_;
  AnswerDeadline deadline(kAnswerDeadline);
  std::optional<std::uint32_t> id = send();
  if (id) deadline.sent(*id, std::chrono::steady_clock::now());
  while (id) {
    if (!ticket.holds()) return true;  // a newer selection or the close: nothing to draw
    if (conAppRuns_.hasDeferred()) {
      id = send();
      if (id) deadline.sent(*id, std::chrono::steady_clock::now());
      continue;
    }
    const auto answer = grabber->next(kPumpStep);
    if (!answer) {
      if (!grabber->running() || deadline.missed(std::chrono::steady_clock::now())) break;
      pumpEvents();
      continue;
    }
    deadline.heard(answer->id, std::chrono::steady_clock::now(), answer->stage == grabserve::Stage::Keyframe);
    if (answer->id != *id) continue;
    switch (answer->stage) {
      case grabserve::Stage::Keyframe:
        if (answer->exitCode == 0) drawTimeBarPicture();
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
  // Ended by Stop, with the other tools: the frame file stays as it is.
  if (stopPresses_ != stopsBefore) {
    grabber->stop();
    return true;
  }
  // Missing, stuck or dead: ended now (started again at the next move), and
  // the one-shot grab shows the frame.
  grabber->stop();
  return false;
}

}  // namespace kx
