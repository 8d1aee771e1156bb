// SPDX-License-Identifier: GPL-3.0-or-later
// The real open-file dialog given the filter text that Select Video grows:
// every "Video Files ()" entry is offered and none hides a file.

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>

#include "app/desktop_services.h"
#include "app/form1.h"
#include "form1_test_access.h"
#include "test_support.h"

namespace {

// Lets the dialog list its folder (it reads it in the background).
int listedFiles(QFileDialog* dialog) {
  auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
  if (!view || !view->model()) return -1;
  QElapsedTimer clock;
  clock.start();
  int rows = 0;
  // Waits up to five seconds, running events so the background listing can progress, and stops
  // early once two rows appear, the two files the test made; on timeout it returns the last count
  // seen.
  while (clock.elapsed() < 5000) {
    QApplication::processEvents();
    rows = view->model()->rowCount(view->rootIndex());
    if (rows >= 2) break;
  }
  return rows;
}

TEST(SelectVideoDialog, OffersEveryVideoFilesEntryAndHidesNoFile) {
  const auto folder = kxtest::freshDir("dialog");
  std::ofstream(folder / "clip.xyz") << "x";
  std::ofstream(folder / "no-extension") << "x";
  kx::FileDialogState cd2;
  // Three calls with the same name and an empty pattern, which the test expects to show as three
  // separate "Video Files ()" entries.
  for (int use = 0; use < 3; ++use) kx::Form1TestAccess::AddFilter(cd2, QStringLiteral("Video Files"), QString());

  QStringList offered;
  int listed = -1;
  // ask() blocks in the dialog's own event loop, so this timer checks every 5 ms for the modal
  // dialog; it stops and deletes itself on the first hit so the handler acts only once.
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [&, poll] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    poll->stop();
    poll->deleteLater();
    offered = dialog->nameFilters();
    dialog->setDirectory(QString::fromStdString(folder.string()));
    listed = listedFiles(dialog);
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
      name->setText(QStringLiteral("clip.xyz"));
    QMetaObject::invokeMethod(dialog, "accept");
  });
  poll->start(5);

  kx::DesktopFileDialog dialog;
  // Returns only after the timer's handler has picked clip.xyz and accepted the dialog.
  const kx::OpenFileAnswer answer = dialog.ask(cd2.filter);
  EXPECT_EQ(offered, QStringList({"Video Files ()", "Video Files ()", "Video Files ()"}));
  EXPECT_EQ(listed, 2) << "a file of any type, with or without extension, is listed";
  EXPECT_EQ(answer.fileTitle, "clip.xyz");
}

}  // namespace
