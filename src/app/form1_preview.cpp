// SPDX-License-Identifier: GPL-3.0-or-later
// The frame grab on conApp, the time bar, and the drawing of the three
// preview surfaces: Picture1 (frame buffer, the frame at its own size),
// Picture2 (the preview area the user sees) and Picture3 (the base preview,
// the frame as fitted, from which every size change is redrawn).

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSlider>

#include <algorithm>
#include <optional>

#include "app/form1.h"
#include "app/picture_box.h"
#include "common/number_text.h"
#include "preview/frame_grab_command.h"
#include "preview/image_header.h"
#include "preview/preview_fit.h"
#include "common/time_string.h"

namespace kx {
namespace {

// What a surface shows now: its drawing, or its bare back colour at its size.
QImage shownImage(const PictureBox& box) {
  if (!box.drawnImage().isNull()) return box.drawnImage();
  QImage bare(box.size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  bare.fill(box.palette().color(box.backgroundRole()));
  return bare;
}

}  // namespace

std::string Form1::currentFrameFile() const {
  const std::string folder = workFolders_.shortFrameFolder();
  return folder.empty() ? std::string() : frameFilePath(folder);
}

void Form1::save_frame(std::int32_t frame_time) {
  // Never a command on an empty path (the message was shown at the selection).
  if (!commandPathsShort()) return;
  runOnConApp(frameGrabLine(frame_time), ConAppRun::Grab);
}

bool Form1::load_frame() {
  txturl->setText(QString::fromStdString(frameFilePath(workFolders_.shortFrameFolder())));
  if (!tslidech) {
    if (!scaleimage()) return false;
    Picture3->setPicture(shownImage(*Picture2));
  } else {
    // A time bar grab: the base preview keeps the size the selection's first
    // frame gave it and takes the new frame stretched over that size.
    if (Picture1->loadPicture(txturl->text())) Picture3->drawStretched(Picture1->drawnImage());
    scaleimagetch();
  }
  tslidech = false;
  return true;
}

void Form1::showBlackPreview() {
  // Loaded, so that the sizing and Resize work on the video as for any other.
  txturl->setText(QString::fromStdString(frameFilePath(workFolders_.shortFrameFolder())));
  const auto side = [](std::optional<std::int16_t> size) { return size && *size > 0 ? *size : 0; };
  const SurfaceSize area = fitPreview({Picture1->logicalWidth(), Picture1->logicalHeight()},
                                      side(textToInt16(vidresw->text().toStdString())),
                                      side(textToInt16(vidresh->text().toStdString())));
  Picture2->setLogicalSize(area.width, area.height);
  QImage black(1, 1, QImage::Format_RGB32);
  black.fill(Qt::black);
  Picture2->drawStretched(black);
  Picture3->setPicture(shownImage(*Picture2));
  tslidech = false;
}

void Form1::tslide_Click() {
  if (txturl->text().isEmpty()) return;
  Label5->setText(QString::fromStdString(TimeString(tslide->value())));
  namePreviewForTimeBar();
  // A move while the tool is busy is remembered, not nested: when the running
  // grab returns the bar's latest position is grabbed, so the preview always
  // ends on it and grabs never pile up inside each other.
  if (conAppRuns_.deferIfBusy()) return;
  showTimeBarFrames();
}

void Form1::showTimeBarFrames() {
  do {
    conAppRuns_.forgetDeferred();
    Picture1->setLogicalSize(kPreviewDesignSize.width, kPreviewDesignSize.height);
    tslidech = true;
    const RunEpoch::Ticket ticket = epoch_.ticket();
    if (showWarmTimeBarFrame(ticket)) {
      if (!ticket.holds()) return;
      continue;
    }
    save_frame(tslide->value());
    // A video selected during the wait has been probed and fitted afresh; this
    // grab's frame belongs to the previous one (and the frame buffer no longer
    // holds the design size a fit starts from).
    if (!ticket.holds()) return;
    if (!load_frame()) return;
  } while (conAppRuns_.hasDeferred() && !txturl->text().isEmpty() && !isClosing());
}

void Form1::catchUpWithTimeBar() {
  if (conAppRuns_.hasDeferred() && !isClosing() && !txturl->text().isEmpty()) showTimeBarFrames();
}

bool Form1::scaleimage() {
  const SurfaceSize buffer{Picture1->logicalWidth(), Picture1->logicalHeight()};
  if (Module3::readimageheader(QFile::encodeName(txturl->text()).toStdString())) return false;
  const SurfaceSize area = fitPreview(buffer, Module3::imagewidth(), Module3::imageheight());
  Picture2->setLogicalSize(area.width, area.height);
  if (Picture1->loadPicture(txturl->text())) Picture2->drawStretched(Picture1->drawnImage());
  return true;
}

void Form1::scaleimagetch() {
  const SurfaceSize area = timeBarRedrawSize({Picture2->logicalWidth(), Picture2->logicalHeight()});
  Picture2->setLogicalSize(area.width, area.height);
  Picture2->drawStretched(Picture1->drawnImage());
}

void Form1::scaleimagew() {
  const double bufferWidth = std::min(Picture1->logicalWidth(), kPreviewDesignSize.width);
  const double bufferHeight = std::min(Picture1->logicalHeight(), kPreviewDesignSize.height);
  Picture1->setLogicalSize(bufferWidth, bufferHeight);
  Picture2->drawStretched(Picture3->drawnImage());
  pumpEvents();
}

void Form1::scaleimageh() { scaleimagew(); }

}  // namespace kx
