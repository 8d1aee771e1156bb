// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The track bar's click event on a QSlider: it fires on the user's own actions
// only (a press on the track, the end of a drag, a key, the wheel), never on
// the program's own setValue, setRange or setSliderPosition, and when it fires
// the slider's value already holds the new position.

#include <QObject>

#include <functional>

class QSlider;

namespace kx {

class SliderClick : public QObject {
  Q_OBJECT
 public:
  /// Watches `slider` (and is owned by it); `onClick` runs from a queued call.
  SliderClick(QSlider* slider, std::function<void()> onClick);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void clickLater();
  QSlider* slider_;
  std::function<void()> onClick_;
};

}  // namespace kx
