// SPDX-License-Identifier: GPL-3.0-or-later
// The real desktop services behind the window: Qt's own open-file dialog and
// the message box, answered here by code while they wait modally.

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "app/desktop_services.h"
#include "test_support.h"
#include "xvfb_server.h"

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
// The desktop's opener gets a file URL whose percent-encoding holds the path's
// own bytes: a folder named in bytes that are no UTF-8 is the one opened.
TEST(DesktopShellOpener, TheOpenerGetsThePathsOwnBytes) {
  // The offscreen platform has no desktop opener: the test runs again in a
  // child on an X server of its own.
  if (QGuiApplication::platformName() == QStringLiteral("offscreen")) {
    kxtest::XvfbServer xvfb;
    const std::string display = xvfb.start();
    ASSERT_NE(display, "") << "Xvfb did not start";
    const kxtest::Rerun rerun = kxtest::rerunThisTestInChild([&] {
      return setenv("DISPLAY", display.c_str(), 1) == 0 && setenv("QT_QPA_PLATFORM", "xcb", 1) == 0;
    });
    EXPECT_EQ(rerun.setUpMissing, "");
    EXPECT_EQ(rerun.failure, "");
    return;
  }
  const std::filesystem::path bin = kxtest::freshDir("opener");
  const std::filesystem::path said = bin / "said";
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << said.string() << "'\n";
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
  const std::string folder = "/tmp/Vid\xE9os \xFF/converted_files";
  const std::string page = "/opt/app \xFF/help/index.html";
  kx::DesktopShellOpener opener;
  opener.openFolder(folder);
  opener.openDocument(page);
  std::string urls;
  for (int i = 0; i < 500 && std::count(urls.begin(), urls.end(), '\n') < 2; ++i) {
    QCoreApplication::processEvents();
    std::ifstream in(said);
    urls.assign(std::istreambuf_iterator<char>(in), {});
    if (std::count(urls.begin(), urls.end(), '\n') < 2) usleep(10000);
  }
  setenv("PATH", oldPath.c_str(), 1);
  const auto decoded = [](const std::string& url) {
    return QByteArray::fromPercentEncoding(QByteArray::fromStdString(url)).toStdString();
  };
  std::vector<std::string> lines;
  for (std::size_t start = 0, nl; (nl = urls.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(decoded(urls.substr(start, nl - start)));
  EXPECT_EQ(lines, (std::vector<std::string>{"file://" + folder, "file://" + page})) << urls;
}

TEST(HelpPage, ShipsInTheApplicationFolder) {
  std::ifstream page(kxtest::appDir() / "help" / "index.html");
  ASSERT_TRUE(page) << "help/index.html is missing from the application folder";
  const std::string text((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
  for (const char* topic : {"Select Video", "Resize", "Stop Conversion", "Open Conversion Folder",
                            "Preview", "converted_files", "resized-"})
    EXPECT_NE(text.find(topic), std::string::npos) << topic;
}

}  // namespace
