// SPDX-License-Identifier: GPL-3.0-or-later
// Videos from outside the window: the command line's files and files dropped
// on the window. Both take Select Video's road from the point where its dialog
// has answered.

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <filesystem>

#include "app/form1.h"
#include "selection/video_arguments.h"

namespace kx {

void Form1::openOutsideVideos(const std::vector<std::string>& paths) {
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  const VideoArguments given = readVideoArguments(paths, ec ? std::string("/") : here.string());
  if (given.count == VideoArguments::Count::None || isClosing()) return;
  if (given.count == VideoArguments::Count::Several)
    tell(QString::fromStdString(severalVideosMessage(given)));
  if (isClosing()) return;

  resetForSelection();
  flagvsize = false;
  takeSelection({given.path, given.title});
}

std::vector<std::string> Form1::droppedFiles(const QMimeData* data) {
  std::vector<std::string> files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    // The path as the URL encodes it: a byte that is no UTF-8 stays "%E9"
    // there, where toLocalFile() would make U+FFFD of it.
    if (url.isLocalFile())
      files.push_back(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString());
  }
  return files;
}

void Form1::dragEnterEvent(QDragEnterEvent* event) {
  if (droppedFiles(event->mimeData()).empty()) return;
  event->acceptProposedAction();
}

void Form1::dragMoveEvent(QDragMoveEvent* event) {
  if (droppedFiles(event->mimeData()).empty()) return;
  event->acceptProposedAction();
}

// The drop is answered at once and the video opened afterwards: the probe
// waits for its tool, and the program the files came from would wait with it.
void Form1::dropEvent(QDropEvent* event) {
  std::vector<std::string> files = droppedFiles(event->mimeData());
  if (files.empty()) return;
  event->acceptProposedAction();
  QTimer::singleShot(0, this, [this, files = std::move(files)] {
    if (!isClosing()) openOutsideVideos(files);
  });
}

void Form1::routeFileDropsToWindow() {
  setAcceptDrops(true);
  for (QLineEdit* edit : findChildren<QLineEdit*>()) edit->installEventFilter(this);
}

// A line edit would take a dropped file as text; files go to the window, other
// drops (text) stay the line edit's.
bool Form1::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      if (droppedFiles(drop->mimeData()).empty()) break;
      if (event->type() == QEvent::Drop)
        dropEvent(drop);
      else
        drop->acceptProposedAction();
      return true;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kx
