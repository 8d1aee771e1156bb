// SPDX-License-Identifier: GPL-3.0-or-later
// The real desktop services behind the window: Qt's own open-file dialog and
// the message box, answered here by code while they wait modally.

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "app/desktop_services.h"
#include "test_support.h"

namespace {

// Runs `answer` on the modal widget as soon as it is up.
void whenModal(std::function<void(QWidget*)> answer) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, answer] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      poll->stop();
      poll->deleteLater();
      answer(modal);
    }
  });
  poll->start(5);
}

TEST(DesktopFileDialog, ChosenFileComesBackWithItsName) {
  const auto folder = kxtest::freshDir("dialog");
  const auto video = folder / "My Trip.mp4";
  std::ofstream(video) << "x";
  QStringList shownFilters;
  whenModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    shownFilters = dialog->nameFilters();
    dialog->setDirectory(QString::fromStdString(folder.string()));
    dialog->selectFile(QString::fromStdString(video.string()));
    QMetaObject::invokeMethod(dialog, "accept");
  });
  kx::DesktopFileDialog fileDialog;
  const kx::OpenFileAnswer answer = fileDialog.ask(QStringLiteral("All Files|*.*"));
  EXPECT_EQ(answer.fileName, video.string());
  EXPECT_EQ(answer.fileTitle, "My Trip.mp4");
  EXPECT_EQ(shownFilters, QStringList{"All Files (*)"});
}

TEST(DesktopFileDialog, CancelAnswersEmpty) {
  whenModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
  kx::DesktopFileDialog fileDialog;
  const kx::OpenFileAnswer answer = fileDialog.ask(QStringLiteral("All Files|*.*"));
  EXPECT_TRUE(answer.fileName.empty());
  EXPECT_TRUE(answer.fileTitle.empty());
}

TEST(DesktopMessageBox, ShowsTheTextWithOneOkButton) {
  QString shownText;
  int buttons = -1;
  whenModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    shownText = box->text();
    buttons = static_cast<int>(box->buttons().size());
    box->button(QMessageBox::Ok)->click();
  });
  kx::DesktopMessageBox messageBox;
  messageBox.show(QStringLiteral("Unkown video format. Video file could be corrupted."));
  EXPECT_EQ(shownText, QStringLiteral("Unkown video format. Video file could be corrupted."));
  EXPECT_EQ(buttons, 1);
}

// The page the help link opens must be there in the built application folder,
// and say what the program does and where its results go.
TEST(HelpPage, ShipsInTheApplicationFolder) {
  std::ifstream page(kxtest::appDir() / "help" / "index.html");
  ASSERT_TRUE(page) << "help/index.html is missing from the application folder";
  const std::string text((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
  for (const char* topic : {"Select Video", "Resize", "Stop Conversion", "Open Conversion Folder",
                            "Preview", "converted_files", "resized-"})
    EXPECT_NE(text.find(topic), std::string::npos) << topic;
}

}  // namespace
