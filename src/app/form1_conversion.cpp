// SPDX-License-Identifier: GPL-3.0-or-later
// Resize and Stop: the window's side of the conversion host.

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include "app/form1.h"
#include "app/picture_box.h"
#include "conversion/conversion_command.h"
#include "conversion/fit_check.h"
#include "conversion/form3.h"
#include "sizing/target_size.h"

namespace kx {
namespace {

const QString kWidthNotConvertible = QString::fromStdString(sideOutOfRangeMessage("width", kSmallestConvertedSide));
const QString kHeightNotConvertible = QString::fromStdString(sideOutOfRangeMessage("height", kSmallestConvertedSide));

// A switch as the conversion command reads it: 0 unchecked, 1 checked, 2 greyed.
SwitchState switchValue(const QCheckBox* box) {
  switch (box->checkState()) {
    case Qt::Unchecked:
      return SwitchState::Unchecked;
    case Qt::Checked:
      return SwitchState::Checked;
    case Qt::PartiallyChecked:
      return SwitchState::Greyed;
  }
  return SwitchState::Greyed;
}

}  // namespace

// The host reads the window's state and writes its displays through this.
class Form1::HostView final : public ConversionView {
 public:
  explicit HostView(Form1& window) : w_(window) {}

  void setTextresw(const std::string& text) override { w_.textresw->setText(QString::fromStdString(text)); }
  void setTextresh(const std::string& text) override { w_.textresh->setText(QString::fromStdString(text)); }
  void setProgress(int value, const std::string& text) override { w_.showProgress(value, text); }
  void setLabel1(const std::string& caption) override { w_.Label1->setText(QString::fromStdString(caption)); }
  void setRollPicture(int index) override {
    if (index >= 0 && index < static_cast<int>(w_.pb.size())) w_.pbox->setPicture(w_.pb[index]->drawnImage());
  }
  void pumpEvents() override { w_.pumpEvents(); }
  // The tool's messages name files in the file system's own encoding.
  void showMessage(const std::string& text) override {
    if (w_.isClosing()) return;
    w_.announce(w_.progressSpeech_.failed());
    w_.tell(QFile::decodeName(QByteArray::fromStdString(text)));
  }
  void conversionStarted(std::optional<std::int32_t> durationSeconds) override {
    w_.conversionStarted(durationSeconds);
  }
  void conversionProgressed(double videoSeconds) override { w_.conversionProgressed(videoSeconds); }
  void conversionEnded(const ConversionResult& result) override { w_.conversionEnded(result); }

 private:
  Form1& w_;
};

// The host is made and loaded at its first use and lives as long as the window.
Form3& Form1::loadedConversionHost() {
  if (!form3_) {
    form3_ = std::make_unique<Form3>(std::make_unique<HostView>(*this), appFolder_, workFolders_);
    form3_->setToolEnder(services_.endTools);
    form3_->Form_Load();
  }
  return *form3_;
}

ConversionRequest Form1::conversionRequest() const {
  ConversionRequest request;
  // Paths and names in the file system's own encoding.
  request.video = videoPath_;
  request.title = videoTitle_;
  request.durationSeconds = duration_sec;
  request.settings.size = {textresw->text().toStdString(), textresh->text().toStdString()};
  request.settings.flvyes = flvyes;
  request.settings.check1 = switchValue(Check1);
  request.settings.check2 = switchValue(Check2);
  return request;
}

void Form1::Command9_Click() {
  if (txturl->text().isEmpty()) return;
  ConversionRequest request = conversionRequest();
  ConversionSettings& settings = request.settings;
  // A size the conversion cannot use is named before anything runs; a running
  // conversion goes on.
  if (!convertibleSide(settings.size.width)) {
    tell(kWidthNotConvertible);
    return;
  }
  if (!convertibleSide(settings.size.height)) {
    tell(kHeightNotConvertible);
    return;
  }
  const auto set = chooseOptionSet(settings.flvyes, settings.check1, settings.check2);
  fitReached.clear();
  if (!checkFitLimit(set, settings)) return;
  // The bar follows a new conversion from its start, not from where the last
  // one ended. Greyed switches start none, and the bar is left alone.
  std::optional<ProgressSpeech::Run> run;
  if (set) {
    run = progressSpeech_.started();
    loadedConversionHost().showProgressReset();
  }
  loadedConversionHost().startconv2(request);
  // Whether it finished is known only here: a failure or a Stop has spoken
  // (or silenced it) on the way, and a newer Resize speaks for itself.
  if (run) {
    std::optional<std::string> said = progressSpeech_.returned(*run);
    if (said && !fitReached.empty()) *said += ": " + fitReached;
    announce(said);
  }
}

bool Form1::checkFitLimit(std::optional<OptionSet> set, ConversionSettings& settings) {
  if (!fitIn->isChecked() || !set) return true;
  FitCheckInputs in;
  in.limitText = fitMegabytes->text().toStdString();
  in.duration = duration;
  in.widthText = settings.size.width;
  in.heightText = settings.size.height;
  in.probeReport = probeReport;
  in.outputPath = videoTitle_ + (*set == OptionSet::C ? ".avi" : "");
  in.set = *set;
  const auto verdict = kx::checkFitLimit(in);
  if (const auto* message = std::get_if<std::string>(&verdict)) {
    tell(QString::fromStdString(*message));
    return false;
  }
  settings.fitBytes = std::get<std::int64_t>(verdict);
  return true;
}

void Form1::stop_Click() {
  ++stopPresses_;
  progressSpeech_.stopped();
  loadedConversionHost().stopConversion();
}

}  // namespace kx
