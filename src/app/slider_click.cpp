// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/slider_click.h"

#include <QEvent>
#include <QMetaObject>
#include <QSlider>

namespace kx {

// QAbstractSlider::actionTriggered is emitted for keys, track presses and
// their auto-repeat, before the action is applied; SliderMove, however, comes
// from handle drags, the wheel and setSliderPosition alike, so it is not
// taken from there: a drag reports its end through sliderReleased and the
// wheel is watched directly. Every click is queued so that it runs once the
// slider has applied the change (and outside the slider's own event handling).
// A queued click that finds the handle held stands aside: the press that
// jumps the handle under the pointer is one gesture with its release.
SliderClick::SliderClick(QSlider* slider, std::function<void()> onClick)
    : QObject(slider), slider_(slider), onClick_(std::move(onClick)) {
  connect(slider, &QAbstractSlider::actionTriggered, this, [this](int action) {
    if (action != QAbstractSlider::SliderMove && action != QAbstractSlider::SliderNoAction)
      clickLater();
  });
  connect(slider, &QAbstractSlider::sliderReleased, this, [this] { clickLater(); });
  slider->installEventFilter(this);
}

bool SliderClick::eventFilter(QObject* watched, QEvent* event) {
  if (watched == slider_ && event->type() == QEvent::Wheel) {
    const int before = slider_->value();
    QMetaObject::invokeMethod(
        this,
        [this, before] {
          if (slider_->value() != before && !slider_->isSliderDown()) onClick_();
        },
        Qt::QueuedConnection);
  }
  return false;
}

void SliderClick::clickLater() {
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!slider_->isSliderDown()) onClick_();
      },
      Qt::QueuedConnection);
}

}  // namespace kx
