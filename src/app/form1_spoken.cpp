// SPDX-License-Identifier: GPL-3.0-or-later
// What assistive technology is told about the window beyond the controls' own
// names: the progress bar and the preview area by what they show, the labels
// that name a control tied to it, and the conversion's announcements.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSlider>

#include "app/accessible_parts.h"
#include "app/form1.h"
#include "app/picture_box.h"

namespace kx {

void Form1::makeSpokenParts() {
  pb2->setAccessibleName(QStringLiteral("Conversion progress"));
  describeProgressBar();
  namePreviewForTimeBar();
  // Read with its control, once: a screen reader takes the label's words as
  // the control's and does not read the label again on its own.
  Label5->setBuddy(tslide);
  Label11->setBuddy(textresh);
  Label10->setBuddy(textresw);
  Label12->setBuddy(Check1);
  Label13->setBuddy(Check2);
  notice_ = new SpokenNotice(this);
  notice_->setObjectName(QStringLiteral("notice"));
  notice_->setGeometry(0, 0, 1, 1);
}

void Form1::showProgress(int value, const std::string& text) {
  // Most of the tool's reports leave the percentage as it was: the bar and its
  // description are touched only when they change.
  const QString format = QString::fromStdString(text);
  if (pb2->value() != value || pb2->format() != format) {
    pb2->setValue(value);
    pb2->setFormat(format);
    describeProgressBar();
  }
  announce(progressSpeech_.shown(value));
}

void Form1::describeProgressBar() {
  pb2->setAccessibleDescription(QString::fromStdString(
      progressBarDescription(pb2->format().toStdString(), pb2->toolTip().toStdString())));
}

void Form1::namePreviewForTimeBar() {
  Picture2->setAccessibleName(QString::fromStdString(previewSpokenName(tslide->value())));
}

void Form1::announce(const std::optional<std::string>& text) {
  if (text && !isClosing()) notice_->announce(QString::fromStdString(*text));
}

}  // namespace kx
