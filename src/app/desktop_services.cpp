// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/desktop_services.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>
#include <QUrl>

#include <cstdio>

#include "selection/file_filter.h"

namespace kx {

// Qt's own dialog rather than the desktop portal's: it behaves the same on
// every desktop and can be driven on a bare X server.
OpenFileAnswer DesktopFileDialog::ask(const QString& filter) {
  QFileDialog dialog(QApplication::activeWindow());
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // Every entry as AddFilter wrote it: "Video Files ()" is offered and, having
  // no pattern, shows every file.
  QStringList names;
  for (const std::string& name : nameFiltersOf(filter.toStdString()))
    names << QString::fromStdString(name);
  if (!names.isEmpty()) dialog.setNameFilters(names);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  // Qt's dialog lists names as text: a name that is not UTF-8 comes back
  // with its odd bytes replaced, and the window says which way in works.
  const QString path = dialog.selectedFiles().constFirst();
  return {QFile::encodeName(path).toStdString(), QFile::encodeName(QFileInfo(path).fileName()).toStdString()};
}

void DesktopMessageBox::show(const QString& text) {
  // Also on standard error, one line, for whoever reads the program's log:
  // a box's text cannot be read back from the screen.
  QString line = text;
  line.replace(QLatin1Char('\n'), QLatin1Char(' '));
  std::fprintf(stderr, "kestrelix: message: %s\n", line.simplified().toLocal8Bit().constData());
  std::fflush(stderr);
  QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}

QUrl localFileUrl(const std::string& path) {
  return QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"), QUrl::StrictMode);
}

void DesktopShellOpener::openFolder(const std::string& path) { QDesktopServices::openUrl(localFileUrl(path)); }

void DesktopShellOpener::openDocument(const std::string& path) { QDesktopServices::openUrl(localFileUrl(path)); }

}  // namespace kx
