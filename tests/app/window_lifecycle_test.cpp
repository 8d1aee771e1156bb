// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and shutdown of the window: the working folders, the first state,
// and closing by every path while a tool run waits in the window's runner.

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "app/clickable_image.h"
#include "app/flat_button.h"
#include "conversion/form3.h"
#include "process/console_capture.h"
#include "test_support.h"
#include "tool_processes.h"
#include "window_fixture.h"
#include "form3_test_access.h"

namespace {

using kxtest::ui;
using kxtest::drive;
using kxtest::state;

namespace fs = std::filesystem;
using kxtest::WindowFixture;

bool isFolder(const fs::path& p) { return fs::is_directory(fs::symlink_status(p)); }
bool isPlainFile(const fs::path& p) { return fs::is_regular_file(fs::symlink_status(p)); }

TEST(WindowStartUp, FirstStartCreatesTheWorkingFolders) {
  const fs::path app = kxtest::makeAppFolder("first-start", false);
  ASSERT_FALSE(fs::exists(app / "converted_files"));
  WindowFixture window(app);
  EXPECT_TRUE(isFolder(app / "converted_files"));
  EXPECT_TRUE(isFolder(app / "tempf"));
  EXPECT_TRUE(window.messages.messages.empty());
}

TEST(WindowStartUp, ExistingFoldersAndTheirFilesAreKept) {
  const fs::path app = kxtest::makeAppFolder("second-start", false);
  fs::create_directory(app / "converted_files");
  std::ofstream(app / "converted_files" / "resized-a.mp4") << "kept";
  WindowFixture window(app);
  EXPECT_TRUE(fs::exists(app / "converted_files" / "resized-a.mp4"));
  EXPECT_TRUE(isFolder(app / "tempf"));
}

TEST(WindowStartUp, PlainFileOfTheFoldersNameCountsAsPresent) {
  const fs::path app = kxtest::makeAppFolder("plain-files", false);
  std::ofstream(app / "converted_files") << "not a folder";
  std::ofstream(app / "tempf") << "not a folder";
  WindowFixture window(app);
  window->show();
  EXPECT_TRUE(isPlainFile(app / "converted_files"));
  EXPECT_TRUE(isPlainFile(app / "tempf"));
  EXPECT_TRUE(window.messages.messages.empty());
  // The later start-up steps still ran.
  EXPECT_TRUE(ui(window).time1->isActive());
  EXPECT_EQ(window->palette().color(QPalette::Window), QColor(128, 128, 128));
}

// Runs this one test again in a child process as the user "nobody", over the
// folder `app`; the child's exit status is the verdict. Root may write into a
// 0555 folder, nobody may not.
kxtest::Rerun rerunAsNobody(const fs::path& app) {
  return kxtest::rerunThisTestInChild([&] {
    setenv("KX_READ_ONLY_APP", app.c_str(), 1);
    return setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
  });
}

// An application folder that cannot be written (an installed copy): the
// window starts without a message, writes nothing there, and makes and uses
// the user's own folders instead.
TEST(WindowStartUp, ReadOnlyApplicationFolderStartsWithoutMessage) {
  const char* given = std::getenv("KX_READ_ONLY_APP");
  fs::path app = given ? fs::path(given) : kxtest::makeAppFolder("read-only", false);
  // A scratch home that the user "nobody" may write too.
  const fs::path home = app.parent_path() / (app.filename().string() + "-home");
  if (!given) {
    fs::remove_all(home);
    fs::create_directories(home);
    ASSERT_EQ(chmod(home.c_str(), 0777), 0);
    ASSERT_EQ(chmod(app.c_str(), 0555), 0);
  }
  if (access(app.c_str(), W_OK) == 0) {
    // Root writes anyway: the case is made by a child that is not root.
    ASSERT_FALSE(given) << "the folder is writable for the child of another user";
    ASSERT_EQ(geteuid(), 0u) << "the folder is writable for a user other than root";
    const kxtest::Rerun verdict = rerunAsNobody(app);
    chmod(app.c_str(), 0755);
    if (!verdict.setUpMissing.empty())
      GTEST_SKIP() << "the folder stays writable for this user and no other user is at hand ("
                   << verdict.setUpMissing << ")";
    EXPECT_EQ(verdict.failure, "") << "the run as nobody failed; its output is above";
    return;
  }
  setenv("HOME", home.c_str(), 1);
  unsetenv("XDG_CACHE_HOME");
  unsetenv("XDG_CONFIG_HOME");  // xdg-user-dir then names no videos folder
  {
    WindowFixture window(app);
    window->show();
    kxtest::drainEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window.messages.messages.empty());
    EXPECT_TRUE(ui(window).time1->isActive()) << "the steps after the folders ran";
    EXPECT_EQ(ui(window).Combo1->count(), 10);
    EXPECT_TRUE(isFolder(home / "Videos" / "Kestrelix"));
    EXPECT_TRUE(isFolder(home / ".cache" / "kestrelix"));
    ui(window).Command5->click();
    ASSERT_EQ(window.shell.folders.size(), 1u);
    EXPECT_EQ(window.shell.folders[0], (home / "Videos" / "Kestrelix").string());
  }
  EXPECT_FALSE(fs::exists(app / "converted_files"));
  EXPECT_FALSE(fs::exists(app / "tempf"));
  if (!given) chmod(app.c_str(), 0755);
}

TEST(WindowStartUp, FolderListsShowTheApplicationFolder) {
  const fs::path app = kxtest::makeAppFolder("folder-lists", false);
  std::ofstream(app / "b.txt") << "b";
  std::ofstream(app / "a.txt") << "a";
  WindowFixture window(app);
  EXPECT_EQ(ui(window).Dir1->text(), QString::fromStdString(app.string()));
  QStringList files;
  for (int i = 0; i < ui(window).File1->count(); ++i) files << ui(window).File1->item(i)->text();
  EXPECT_EQ(files, (QStringList{"a.txt", "b.txt"})) << "files only, no folders";
  EXPECT_TRUE(ui(window).cd1.filter.contains(QStringLiteral("*.*")));
}

TEST(WindowStartUp, NothingHappensBeforeLoad) {
  const fs::path app = kxtest::makeAppFolder("not-loaded", false);
  WindowFixture window(app, false);
  EXPECT_EQ(state(window).conApp, nullptr);
  EXPECT_FALSE(fs::exists(app / "converted_files"));
  EXPECT_FALSE(ui(window).time1->isActive());
  EXPECT_EQ(window->palette().color(QPalette::Window), QColor(224, 224, 224));
}

// ---- Shutdown while a tool run waits

// A killed process takes a moment to die; a busy machine makes it longer.
bool processEnds(int pid) {
  return kxtest::waitUntil([pid] { return !kxtest::isRunning(pid); }, std::chrono::seconds(30));
}

struct ClosePath {
  const char* name;
  void (*close)(kx::Form1&);
};

void clickClosePicture(kx::Form1& form) {
  emit ui(form).Image7->clicked();
}
void windowManagerClose(kx::Form1& form) { form.close(); }
void applicationQuit(kx::Form1&) { QCoreApplication::quit(); }

const ClosePath kClosePaths[] = {
    {"close picture", &clickClosePicture},
    {"window manager close", &windowManagerClose},
    {"application quit (session end)", &applicationQuit},
};

// A stand-in tool (a copy of sleep under the grab tool's name) runs through the
// window's runner from a handler; the window is closed while the handler waits
// in the run. The tool must end, the run return, the event loop exit, and
// nothing be shown again.
TEST(WindowShutdown, ClosingWhileARunWaitsEndsTheToolAndTheProgram) {
  for (const ClosePath& path : kClosePaths) {
    SCOPED_TRACE(path.name);
    const fs::path app = kxtest::makeAppFolder("shutdown", false);
    kxtest::putStandIn(app, kxtest::Tool::Grab, "/bin/sleep");
    const std::string tool = kxtest::toolPath(app, kxtest::Tool::Grab).string();
    WindowFixture window(app);
    kx::Form1& form = window.form();
    form.show();

    int childPid = 0;
    bool runReturned = false;
    bool closingSeenAfterRun = false;
    std::int32_t runResult = -1;
    QMetaObject::invokeMethod(
        &form,
        [&] {
          runResult = state(form).conApp->RunProcess(tool + " 30");
          runReturned = true;
          closingSeenAfterRun = drive(form).isClosing();
        },
        Qt::QueuedConnection);
    // Close once the child is known to run; the check runs from the runner's
    // event pump.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (!state(form).conApp || state(form).conApp->ProcessID() == 0) return;
      childPid = state(form).conApp->ProcessID();
      watch.stop();
      path.close(form);
    });
    watch.start(5);
    const int exitCode = QApplication::exec();

    EXPECT_EQ(exitCode, 0);
    ASSERT_NE(childPid, 0) << "the stand-in tool was started";
    EXPECT_TRUE(runReturned);
    EXPECT_TRUE(closingSeenAfterRun);
    // The run returns through the cancel, not through the tool's own end: the
    // killed tool is either not yet reapable (still active) or reaped as killed.
    EXPECT_TRUE(runResult == kx::kStillActive || runResult == kx::kEndedBySignal + SIGKILL) << runResult;
    EXPECT_TRUE(processEnds(childPid)) << "the tool was ended";
    EXPECT_EQ(state(form).conApp, nullptr) << "the runner was released";
    EXPECT_FALSE(form.isVisible());
    for (QWidget* top : QApplication::topLevelWidgets())
      EXPECT_FALSE(top->isVisible()) << top->objectName().toStdString();
    EXPECT_TRUE(window.messages.messages.empty()) << "no error is shown";
    EXPECT_EQ(window.endedTools, (std::vector<std::string>{"vv-ffmpeg.exe", "v-ffmpeg.exe"}))
        << "one close ends each tool name once";
  }
}

// However a close comes, and whatever closing handlers follow it, the process
// list is walked once per tool name, the conversion host's included.
TEST(WindowShutdown, OneCloseEndsEachToolNameOnce) {
  for (const ClosePath& path : kClosePaths) {
    SCOPED_TRACE(path.name);
    WindowFixture window(kxtest::makeAppFolder("close-once", false));
    kx::Form1& form = window.form();
    form.show();
    drive(form).stop_Click();  // the conversion host is loaded, as after any Resize or Stop
    ASSERT_NE(drive(form).conversionHost(), nullptr);
    window.endedTools.clear();

    QTimer::singleShot(0, &form, [&] { path.close(form); });
    EXPECT_EQ(QApplication::exec(), 0);
    drive(form).Form_QueryUnload();
    drive(form).Form_Unload();
    drive(form).Form_Terminate();

    EXPECT_EQ(window.endedTools, (std::vector<std::string>{"vv-ffmpeg.exe", "v-ffmpeg.exe"}));
    EXPECT_EQ(kx::Form3TestAccess(*drive(form).conversionHost()).conApp2(), nullptr) << "the host's runner was dropped";
    EXPECT_FALSE(form.isVisible());
  }
}

TEST(WindowShutdown, ClosingWithNoVideoEverChosenShowsNoError) {
  const fs::path app = kxtest::makeAppFolder("close-idle", false);
  WindowFixture window(app);
  window->show();
  QTimer::singleShot(0, &window.form(), [&] { emit ui(window).Image7->clicked(); });
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(drive(window).isClosing());
  EXPECT_TRUE(window.messages.messages.empty());
  // A click that arrives after the close is not acted on.
  ui(window).Command5->click();
  EXPECT_TRUE(window.shell.folders.empty());
}

}  // namespace
