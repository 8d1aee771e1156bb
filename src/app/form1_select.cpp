// SPDX-License-Identifier: GPL-3.0-or-later
// Select Video: the file dialog, the probe run on conApp and the reading of
// its output into the labels, the time bar and the size boxes.

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>

#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "app/form1.h"
#include "app/picture_box.h"
#include "common/text.h"
#include "platform/short_path.h"
#include "preview/first_frame.h"
#include "preview/preview_fit.h"
#include "selection/file_filter.h"
#include "probe/probe_command.h"
#include "probe/probe_output.h"
#include "common/time_string.h"
#include "process/console_capture.h"

namespace kx {

QString displayName(const std::string& bytes) {
  // Bytes that are no UTF-8 show as U+FFFD; the bytes themselves stay the path.
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

namespace {

const QString kSelectValidVideo = QStringLiteral("Please select a valid video file");
const QString kUnknownFormat = QStringLiteral("Unkown video format. Video file could be corrupted.");
const QString kProbeToolMissing = QStringLiteral("The video could not be examined: the probe tool could not be started.");
const QString kDialogLostTheName = QStringLiteral(
    "The file dialog cannot pass on this file's name: its name is not UTF-8 text. Open it with "
    "\"kestrelix FILE\" on the command line, or drop it on the window.");

// What a file dialog makes of a byte that is no UTF-8: U+FFFD, in UTF-8.
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

}  // namespace

void Form1::tell(const QString& text) {
  if (services_.messageBox) services_.messageBox->show(text);
}

std::string Form1::shortAppFolder() const {
  return ShortPath(appFolder_);
}

std::string Form1::shortVideoPath() const { return ShortPath(videoPath_); }

bool Form1::commandPathsShort() const {
  return kx::commandPathsShort(videoPath_, shortVideoPath(), {shortAppFolder(), workFolders_.shortFrameFolder()});
}

bool Form1::commandPathsReady() {
  if (commandPathsShort()) return true;
  tell(displayName(shortPathsRefusal(workFolders_.refusedFrameFolder, appFolder_)));
  return false;
}

std::int32_t Form1::runOnConApp(const std::string& cmdLine, ConAppRun kind) {
  ConsoleCapture* runner = conApp.get();
  if (!runner) return 0;
  const RunNesting<ConAppRun>::Scope scope(conAppRuns_, kind);
  return runner->RunProcess(cmdLine);  // never throws
}

void Form1::Command6_Click() {
  resetForSelection();
  AddFilter(cd2, QStringLiteral("Video Files"), QString());
  flagvsize = false;

  const OpenFileAnswer answer =
      services_.fileDialog ? services_.fileDialog->ask(cd2.filter) : OpenFileAnswer{};
  if (isClosing()) return;
  cd2.fileName = displayName(answer.fileName);
  cd2.fileTitle = displayName(answer.fileTitle);
  if (answer.fileName.find(kReplacementCharacter) != std::string_view::npos && access(answer.fileName.c_str(), F_OK) != 0) {
    tell(kDialogLostTheName);
    return;
  }
  takeSelection(answer);
}

// These resets hold even when the dialog is cancelled.
void Form1::resetForSelection() {
  // Whatever waits in a run for the previous selection gives up when it returns.
  epoch_.advance();
  endWarmGrabber();
  selectionSized_ = false;
  Picture1->clear();
  Picture2->clear();
  Picture3->clear();
  // Whatever the new selection brings, the previous video's frame is no
  // longer in the frame file for anything to load.
  removeFrameFile(currentFrameFile());
  tslidech = false;
  tslide->setValue(1);
  namePreviewForTimeBar();
  conAppRuns_.forgetDeferred();
  Picture1->setLogicalSize(kPreviewDesignSize.width, kPreviewDesignSize.height);
  wslide->setValue(50);
  hslide->setValue(50);
}

// What a selection does with the file it was given: the dialog's answer, or a
// video given from outside, take exactly this road.
void Form1::takeSelection(const OpenFileAnswer& answer) {
  try {
    // An empty answer keeps the previous selection, its name included: it is
    // probed again, and a Resize still writes resized-<that name>.
    if (!answer.fileName.empty()) {
      videoPath_ = answer.fileName;
      textvid->setText(displayName(videoPath_));
      videoTitle_ = answer.fileTitle;
      vidtitle->setText(displayName(videoTitle_));
    }
    if (videoPath_.empty()) {
      tell(kSelectValidVideo);
      return;
    }
    // Without a short form for a path there is no command to run.
    if (!commandPathsReady()) {
      txturl->clear();
      return;
    }
    const RunEpoch::Ticket ticket = epoch_.ticket();
    probeSpoke_ = false;
    probeRefused_ = false;
    initiate_vsize();
    // A close, or a newer selection made during the probe's wait, took over.
    if (!ticket.holds()) return;
    if (!selectionSized_) refuseSelection();
  } catch (const std::exception&) {
    if (!isClosing()) tell(kSelectValidVideo);
  }
}

// The probe found no picture size (an audio-only file, a report without a
// usable duration, or no probe tool at all): the previous video's preview no
// longer stands for the selection, so Resize and the preview have nothing to
// work on, and the user is told why.
void Form1::refuseSelection() {
  txturl->clear();
  if (probeRefused_) return;  // the unknown-format message was shown
  tell(probeSpoke_ ? kSelectValidVideo : kProbeToolMissing);
}

void Form1::AddFilter(FileDialogState& dialog, const QString& description, const QString& pattern) {
  dialog.filter = QString::fromStdString(appendFilterEntry(
      dialog.filter.toStdString(), description.toStdString(), pattern.toStdString()));
}

void Form1::initiate_vsize() {
  runOnConApp(probeCommand(shortAppFolder(), shortVideoPath()), ConAppRun::Probe);
}

ConsoleCapture::ReadResult Form1::conApp_ReadProcess(std::string_view readData) {
  using enum ConsoleCapture::ReadResult;
  // A frame grab's own output is never examined: a size it happened to hold
  // would start a grab from inside a grab.
  if (conAppRuns_.innermost() == ConAppRun::Grab) return KeepReading;
  probeSpoke_ = true;
  if (!flagvsize && !getvsize(readData)) return Stop;
  return KeepReading;
}

// The unknown-format message; the probe's reading goes on.
void Form1::refuseUnknownFormat() {
  probeRefused_ = true;
  txturl->clear();
  tell(kUnknownFormat);
}

void Form1::File1_Click() {
  if (const QListWidgetItem* item = File1->currentItem()) txturl->setText(item->text());
}

bool Form1::getvsize(std::string_view conout) {
  const ProbeExamination found = examineProbeChunk(conout);
  flvyes = found.flv;
  probeReport = std::string(conout);
  if (found.unknownFormat) {
    refuseUnknownFormat();
    return true;
  }
  if (found.durationText) showDuration(found);
  // A duration that is no number ends the probe's reading: the selection then
  // has no size and is refused.
  if (found.stop == ProbeStop::DurationFailed) return false;
  if (isClosing()) return true;
  if (found.stop == ProbeStop::SizeBeyondLimit) {
    refuseOversizedVideo(found);
    return false;
  }
  if (found.stop != ProbeStop::SizeTaken) return true;
  showVideoSize(found);
  return previewFirstFrame();
}

void Form1::refuseOversizedVideo(const ProbeExamination& found) {
  // Refused with its size named, rather than misread in the boxes.
  probeRefused_ = true;
  txturl->clear();
  tell(QString::fromStdString(sizeBeyondLimitMessage(found.fullWidth, found.fullHeight)));
}

void Form1::showVideoSize(const ProbeExamination& found) {
  wid = QString::fromStdString(found.widthText);
  hei = found.height;
  // A width cut with the characters before it (", 64") is no number: the size
  // is still shown and a frame grabbed, but the probe's output stays examined.
  if (found.widthNumeric) flagvsize = true;
  const QString height = QString::number(hei);
  vidresw->setText(wid);
  textresw->setText(wid);
  vidresh->setText(height);
  textresh->setText(height);
  Label4->setText(QStringLiteral("Original Video Resolution: ") + wid + QStringLiteral(" x ") + height);
  selectionSized_ = true;
}

bool Form1::previewFirstFrame() {
  const RunEpoch::Ticket ticket = epoch_.ticket();
  const FirstFrame first = grabFirstFrame(currentFrameFile(), [this, &ticket](std::int32_t second) {
    save_frame(second);
    // A video selected during the grab's wait has been probed and drawn already.
    return ticket.holds();
  });
  if (first == FirstFrame::Abandoned) return true;
  if (first == FirstFrame::None) {
    showBlackPreview();
  } else if (!load_frame()) {
    // An unreadable frame file ends the probe's reading, and the time bar
    // waits for the next move.
    return false;
  }
  startWarmGrabber();
  catchUpWithTimeBar();
  return true;
}

void Form1::showDuration(const ProbeExamination& found) {
  duration = *found.durationText;
  duration_sec = found.durationSeconds;
  Label8->setText(QStringLiteral("Video Duration: ") + QString::fromStdString(duration));
  Label5->setText(QString::fromStdString(TimeString(tslide->value())));
  if (!duration_sec) return;
  // A video shorter than one second still has second 1 on the bar: a maximum
  // below the minimum would move QSlider's minimum instead, and keeping the
  // previous video's maximum would offer seconds this one does not have.
  tslide->setMaximum(std::max(*duration_sec, tslide->minimum()));
}

}  // namespace kx
