// SPDX-License-Identifier: GPL-3.0-or-later
// minimal_window: the baseline of bench_startup. The least a Qt Widgets
// program does to put a window of Kestrelix's size and look on the screen: one
// frameless 698 x 489 window painting its background picture (the PNG file
// KX_BENCH_BACKGROUND, Kestrelix's own background picture, read in the plain
// way on the main thread). It links Qt only; no control, no text.
//
// It prints "paint_ns=<CLOCK_MONOTONIC ns> hwm_kb=<VmHWM>" once its first paint
// has been handed to the platform, then ends.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <cstdio>
#include <string>

#include "measure.h"

namespace {

using kxbench::monotonicNs;
using kxbench::peakMemoryKb;

class Window : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    if (background_.isNull()) painter.fillRect(rect(), QColor(0, 32, 64));
    else painter.drawImage(0, 0, background_);
    if (!painted_) {
      painted_ = true;
      QMetaObject::invokeMethod(qApp, [] {
        std::printf("paint_ns=%lld hwm_kb=%ld\n", monotonicNs(), peakMemoryKb());
        std::fflush(stdout);
        QCoreApplication::exit(0);
      }, Qt::QueuedConnection);
    }
  }

 private:
  const QImage background_{QStringLiteral(KX_BENCH_BACKGROUND)};
  bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Window window;
  window.setFixedSize(698, 489);
  window.setWindowFlag(Qt::FramelessWindowHint);
  window.show();
  return QApplication::exec();
}
