// SPDX-License-Identifier: GPL-3.0-or-later
// A conversion in the real window (offscreen) as a real desktop session sees
// it: a session bus of the test's own, Debian's dunst as the notification
// server on the test's Xvfb, a small listener for the launcher entry, and a
// stand-in logind (on a second bus that plays the system bus: the test
// machine has no logind) that hands out inhibitor descriptors.

#include <QApplication>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTimer>
#include <QVariantMap>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/dbus_session.h"
#include "app/flat_button.h"
#include "conversion/conversion_notice.h"
#include "conversion/form3.h"
#include "form3_test_access.h"
#include "process/console_capture.h"
#include "test_support.h"
#include "xvfb_server.h"
#include "window_fixture.h"

namespace {

namespace fs = std::filesystem;
using kxtest::ui;
using kxtest::drive;
using kxtest::WhileRunning;

// ---- The test's desktop: X server, two buses, notification server

std::vector<pid_t> started;  // ended when the program ends

std::string readLine(int fd) {
  std::string line;
  pollfd wait{fd, POLLIN, 0};
  while (poll(&wait, 1, 20000) == 1) {
    char c = 0;
    if (read(fd, &c, 1) != 1 || c == '\n') break;
    line += c;
  }
  return line;
}

// A bus that starts no services of its own: only what the test runs is on it.
std::string startBus(const fs::path& folder) {
  const fs::path config = folder / "bus.conf";
  std::ofstream(config)
      << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>\n"
         "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
         "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
  int out = -1;
  const pid_t bus =
      kxtest::startCaptured({"dbus-daemon", "--config-file=" + config.string(), "--nofork", "--print-address"}, out);
  if (bus <= 0) return {};
  started.push_back(bus);
  return readLine(out);  // the pipe stays open for the bus's own words
}

std::string run(const std::vector<std::string>& argv) { return kxtest::runCommand(argv).output; }

int dunstCount(const char* which) { return std::atoi(run({"dunstctl", "count", which}).c_str()); }

// Lets the window's and the buses' events run until `done` holds (20 s at most).
bool eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

}  // namespace

// ---- Stand-ins and listeners on the buses

// logind's Inhibit as logind does it: the caller gets the write end of a
// pipe, and the hold lasts until every copy of it is closed.
class StandInLogind : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
 public:
  struct Hold {
    QString what, mode;
    int readEnd;
  };
  std::vector<Hold> holds;
  /// How many holds are still open (a read end whose writers are gone polls
  /// as hung up).
  int open() const {
    int count = 0;
    for (const Hold& hold : holds) {
      pollfd p{hold.readEnd, POLLIN, 0};
      if (poll(&p, 1, 0) == 0) ++count;
    }
    return count;
  }

 public slots:
  QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& /*who*/, const QString& /*why*/,
                                  const QString& mode) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return {};
    holds.push_back({what, mode, ends[0]});
    QDBusUnixFileDescriptor handed(ends[1]);  // a copy of its own
    close(ends[1]);
    return handed;
  }
};

// The desktop portal's Inhibit: each hold is a request object that lasts
// until its Close.
class PortalRequest : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
 public:
  bool closed = false;
 public slots:
  void Close() { closed = true; }
};

class StandInPortal : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")
 public:
  explicit StandInPortal(QDBusConnection bus) : bus_(std::move(bus)) {}
  std::vector<uint> flags;
  std::vector<std::unique_ptr<PortalRequest>> requests;
  int open() const {
    int count = 0;
    for (const auto& request : requests) count += request->closed ? 0 : 1;
    return count;
  }

 public slots:
  QDBusObjectPath Inhibit(const QString& /*window*/, uint what, const QVariantMap& /*options*/) {
    flags.push_back(what);
    requests.push_back(std::make_unique<PortalRequest>());
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/kx/%1").arg(requests.size());
    bus_.registerObject(path, requests.back().get(), QDBusConnection::ExportAllSlots);
    return QDBusObjectPath(path);
  }

 private:
  QDBusConnection bus_;
};

class LauncherListener : public QObject {
  Q_OBJECT
 public:
  struct Update {
    QString app;
    double progress;
    bool visible;
  };
  std::vector<Update> updates;

 public slots:
  void update(const QString& app, const QVariantMap& properties) {
    updates.push_back({app, properties.value(QStringLiteral("progress")).toDouble(),
                       properties.value(QStringLiteral("progress-visible")).toBool()});
  }
};

namespace {

StandInLogind* logind = nullptr;
StandInPortal* portal = nullptr;
LauncherListener* launcher = nullptr;
QDBusConnection* logindBus = nullptr;

// A clip that takes the real tool some seconds to blow up to 1080p.
fs::path clip(const std::string& title, int seconds, int width, int height) {
  const fs::path base = kxtest::makeVideo(
      fs::path(std::getenv("KX_TEST_TMP")) / "sources" /
          ("clip" + std::to_string(seconds) + "_" + std::to_string(width) + ".mp4"),
      {"-f", "lavfi", "-i",
       "testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) + ":rate=25:duration=" +
           std::to_string(seconds),
       "-f", "lavfi", "-i", "sine=duration=" + std::to_string(seconds), "-c:v", "libx264", "-c:a", "aac",
       "-pix_fmt", "yuv420p"});
  const fs::path dir = fs::path(std::getenv("KX_TEST_TMP")) / "videos";
  fs::create_directories(dir);
  fs::copy_file(base, dir / title, fs::copy_options::overwrite_existing);
  return dir / title;
}

class DesktopSession : public ::testing::Test {
 protected:
  DesktopSession() : app(kxtest::makeAppFolder("app")), window(app, true, &session) {}

  void SetUp() override {
    run({"dunstctl", "close-all"});
    ASSERT_TRUE(eventually([] { return dunstCount("displayed") == 0 && dunstCount("waiting") == 0; }));
    historyBefore = dunstCount("history");
    launcher->updates.clear();
    holdsBefore = logind->holds.size();
  }

  kx::Form1& form() { return window.form(); }

  void selectVideo(const fs::path& video) {
    window.dialog.willChoose(video);
    drive(form()).Command6_Click();
    ASSERT_FALSE(ui(form()).txturl->text().isEmpty()) << "no frame loaded for " << video;
  }

  void typeSize(int width, int height) {
    ui(form()).textresw->setText(QString::number(width));
    ui(form()).textresh->setText(QString::number(height));
  }

  // The tool's pid once it has reported progress; 0 before.
  pid_t reportingTool() {
    if (!drive(form()).conversionHost() || !kx::Form3TestAccess(*drive(form()).conversionHost()).conApp2()) return 0;
    if (ui(form()).pb2->value() == 0) return 0;
    return kx::Form3TestAccess(*drive(form()).conversionHost()).conApp2()->ProcessID();
  }

  // Every display the run touched is back to rest.
  void expectAtRest() {
    EXPECT_EQ(form().windowTitle(), "Kestrelix");
    EXPECT_EQ(ui(form()).pb2->toolTip(), "");
    EXPECT_EQ(ui(form()).pb2->accessibleDescription(), ui(form()).pb2->format()) << "the bar's text alone";
    EXPECT_EQ(logind->holds.size(), holdsBefore + 1) << "one hold per run";
    EXPECT_TRUE(eventually([] { return logind->open() == 0; })) << "the hold outlived the run";
    EXPECT_TRUE(eventually([] { return !launcher->updates.empty() && !launcher->updates.back().visible; }))
        << "the taskbar progress was not cleared";
  }

  // The sentinel for a notice that must not come: a later run, away from the
  // user, that fails (its video is gone) and so must send one. The window
  // sends its notices in order, so a notice of the run before, however late,
  // is in dunst's history by the time this one is. The history then.
  std::string historyUpToASentinelNotice() {
    form().hide();
    // A name of its own each time: an earlier sentinel's notice is in the history.
    static int sentinels = 0;
    const fs::path video = clip("Sentinel " + std::to_string(++sentinels) + ".mp4", 2, 160, 120);
    selectVideo(video);
    fs::remove(video);
    const std::size_t messagesBefore = window.messages.messages.size();
    ui(form()).Command9->click();
    EXPECT_EQ(window.messages.messages.size(), messagesBefore + 1) << "the sentinel run did not fail";
    std::string history;
    const bool seen = eventually([&] {
      run({"dunstctl", "close-all"});
      history = run({"dunstctl", "history"});
      if (history.find(video.string()) != std::string::npos) return true;
      QEventLoop pause;  // the window's and the buses' events meanwhile
      QTimer::singleShot(100, &pause, &QEventLoop::quit);
      pause.exec();
      return false;
    });
    EXPECT_TRUE(seen) << "the sentinel's notice never came: " << history;
    return history;
  }

  // The one notice this run sent, once it is in dunst's history.
  std::string noticeInHistory() {
    if (!eventually([&] { return dunstCount("displayed") + dunstCount("waiting") >= 1; })) return {};
    run({"dunstctl", "close-all"});
    if (!eventually([&] { return dunstCount("history") == historyBefore + 1; })) return {};
    return run({"dunstctl", "history"});
  }

  fs::path app;
  kx::DbusSession session;
  kxtest::WindowFixture window;
  int historyBefore = 0;
  std::size_t holdsBefore = 0;
};

TEST_F(DesktopSession, AFinishedRunShowsItsEstimateAndSendsANoticeWhoseActionOpensTheFolder) {
  const fs::path video = clip("Trip.mp4", 16, 320, 240);
  selectVideo(video);
  typeSize(1920, 1080);
  QString titleMidRun, tipMidRun, descriptionMidRun, barTextMidRun;
  int openHoldsMidRun = -1;
  WhileRunning watch([&] {
    const QString title = form().windowTitle();
    if (!title.contains(QStringLiteral(" left \u2014 Kestrelix"))) return false;
    titleMidRun = title;
    tipMidRun = ui(form()).pb2->toolTip();
    descriptionMidRun = ui(form()).pb2->accessibleDescription();
    barTextMidRun = ui(form()).pb2->format();
    openHoldsMidRun = logind->open();
    return true;
  });

  ui(form()).Command9->click();

  ASSERT_FALSE(titleMidRun.isEmpty()) << "no estimate in the title while the run went";
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+% \u00b7 (\\d+ min )?\\d+ s left \u2014 Kestrelix$"))
                  .match(titleMidRun)
                  .hasMatch())
      << titleMidRun.toStdString();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^(\\d+ min )?\\d+ s left \u00b7 \\d+\\.\\dx real time$"))
                  .match(tipMidRun)
                  .hasMatch())
      << tipMidRun.toStdString();
  EXPECT_EQ(descriptionMidRun, barTextMidRun + QStringLiteral(" \u00b7 ") + tipMidRun);
  EXPECT_EQ(openHoldsMidRun, 1);
  ASSERT_EQ(logind->holds.size(), holdsBefore + 1);
  EXPECT_EQ(logind->holds.back().what, "sleep:idle");
  EXPECT_EQ(logind->holds.back().mode, "block");
  // The bar's own texts are untouched.
  EXPECT_EQ(ui(form()).pb2->format(), "100%");
  EXPECT_EQ(ui(form()).Label1->text(), "Progress: 100%");
  expectAtRest();
  bool progressShown = false;
  for (const auto& update : launcher->updates) {
    EXPECT_EQ(update.app, "application://kestrelix.desktop");
    if (update.visible && update.progress > 0 && update.progress <= 1) progressShown = true;
  }
  EXPECT_TRUE(progressShown);

  // The notice, then its action: the folder opens as Open Conversion Folder opens it.
  ASSERT_TRUE(eventually([] { return dunstCount("displayed") == 1; }));
  run({"dunstctl", "action", "0"});
  ASSERT_TRUE(eventually([&] { return !window.shell.folders.empty(); })) << "the action opened nothing";
  EXPECT_EQ(window.shell.folders, std::vector<std::string>{(app / "converted_files").string()});
  ASSERT_TRUE(eventually([&] { return dunstCount("history") == historyBefore + 1; }));
  const std::string history = run({"dunstctl", "history"});
  // With the window's switches as they start, ".avi" is added.
  const fs::path output = app / "converted_files" / "resized-Trip.mp4.avi";
  EXPECT_NE(history.find("Conversion finished"), std::string::npos) << history;
  EXPECT_NE(history.find("resized-Trip.mp4.avi "), std::string::npos) << history;
  EXPECT_NE(history.find(kx::fileSizeText(fs::file_size(output)) + " (was " + kx::fileSizeText(fs::file_size(video)) +
                         ")"),
            std::string::npos)
      << history;
}

TEST_F(DesktopSession, AFailedRunSendsWhy) {
  const fs::path video = clip("Gone.mp4", 2, 160, 120);
  selectVideo(video);
  fs::remove(video);

  ui(form()).Command9->click();

  ASSERT_EQ(window.messages.messages.size(), 1u);
  expectAtRest();
  const std::string history = noticeInHistory();
  EXPECT_NE(history.find("Conversion failed"), std::string::npos) << history;
  EXPECT_NE(history.find(video.string()), std::string::npos) << "the notice does not name the video: " << history;
}

TEST_F(DesktopSession, ARunEndedFromOutsideSendsANotice) {
  selectVideo(clip("Killed.mp4", 16, 320, 240));
  typeSize(1920, 1080);
  pid_t tool = 0;
  WhileRunning killer([&] {
    tool = reportingTool();
    if (tool > 0) kill(tool, SIGKILL);
    return tool > 0;
  });

  ui(form()).Command9->click();

  ASSERT_GT(tool, 0) << "the run ended before it could be killed";
  ASSERT_EQ(window.messages.messages.size(), 1u);
  expectAtRest();
  const std::string history = noticeInHistory();
  EXPECT_NE(history.find("Conversion failed"), std::string::npos) << history;
}

TEST_F(DesktopSession, AStoppedRunSendsNothing) {
  selectVideo(clip("Stopped.mp4", 16, 320, 240));
  typeSize(1920, 1080);
  bool stopped = false;
  WhileRunning stopper([&] {
    if (reportingTool() == 0) return false;
    ui(form()).stop->click();
    stopped = true;
    return true;
  });

  ui(form()).Command9->click();

  ASSERT_TRUE(stopped);
  expectAtRest();
  const std::string history = historyUpToASentinelNotice();
  EXPECT_EQ(dunstCount("history"), historyBefore + 1) << "a notice besides the sentinel's: " << history;
}

TEST_F(DesktopSession, ARunThatEndsInFrontOfTheUserSendsNothing) {
  selectVideo(clip("Watched.mp4", 2, 160, 120));
  form().show();
  form().activateWindow();
  ASSERT_TRUE(eventually([&] { return form().isActiveWindow(); }));

  ui(form()).Command9->click();

  EXPECT_EQ(ui(form()).pb2->format(), "100%");
  expectAtRest();
  const std::string history = historyUpToASentinelNotice();
  EXPECT_EQ(dunstCount("history"), historyBefore + 1) << "a notice besides the sentinel's: " << history;
}

TEST_F(DesktopSession, WithoutLogindTheDesktopPortalHoldsTheSleep) {
  ASSERT_TRUE(logindBus->unregisterService(QStringLiteral("org.freedesktop.login1")));
  selectVideo(clip("Portal.mp4", 16, 320, 240));
  typeSize(1920, 1080);
  int openMidRun = -1;
  WhileRunning watch([&] {
    if (ui(form()).pb2->value() == 0) return false;
    openMidRun = portal->open();
    return true;
  });

  ui(form()).Command9->click();

  logindBus->registerService(QStringLiteral("org.freedesktop.login1"));
  EXPECT_EQ(openMidRun, 1);
  EXPECT_EQ(portal->flags, std::vector<uint>{4 | 8}) << "suspend and idle";
  EXPECT_TRUE(eventually([] { return portal->open() == 0; })) << "the portal's hold outlived the run";
  EXPECT_EQ(logind->holds.size(), holdsBefore);
}

}  // namespace

int main(int argc, char** argv) {
  // The desktop comes first: Qt connects to the buses the environment names.
  const fs::path scratch = kxtest::freshDir("desktop");
  kxtest::XvfbServer xvfb;  // ended after the buses and dunst
  const std::string display = xvfb.start("800x600x24");
  fs::create_directories(scratch / "session");
  fs::create_directories(scratch / "system");
  const std::string sessionBus = startBus(scratch / "session");
  const std::string systemBus = startBus(scratch / "system");
  if (display.empty() || sessionBus.empty() || systemBus.empty()) {
    std::fprintf(stderr, "the test's desktop did not come up (Xvfb, dbus-daemon)\n");
    return 1;
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", sessionBus.c_str(), 1);
  setenv("DBUS_SYSTEM_BUS_ADDRESS", systemBus.c_str(), 1);
  setenv("DISPLAY", display.c_str(), 1);  // for dunst; the window stays offscreen
  setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
  std::ofstream(scratch / "dunstrc") << "[global]\n    history_length = 100\n";
  const pid_t dunst = kxtest::startLogged({"dunst", "-config", (scratch / "dunstrc").string()},
                                          (scratch / "dunst.log").string());
  if (dunst > 0) started.push_back(dunst);

  int status = 1;
  {
    QApplication qt(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (!eventually([] { return kxtest::runCommand({"dunstctl", "is-paused"}).exitCode == 0; })) {
      std::fprintf(stderr, "dunst did not come up\n");
    } else {
      StandInLogind standIn;
      QDBusConnection system = QDBusConnection::connectToBus(QString::fromStdString(systemBus),
                                                             QStringLiteral("stand-in-logind"));
      system.registerObject(QStringLiteral("/org/freedesktop/login1"), &standIn, QDBusConnection::ExportAllSlots);
      system.registerService(QStringLiteral("org.freedesktop.login1"));
      logindBus = &system;
      LauncherListener listener;
      QDBusConnection session =
          QDBusConnection::connectToBus(QString::fromStdString(sessionBus), QStringLiteral("launcher-listener"));
      session.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                      QStringLiteral("Update"), &listener, SLOT(update(QString, QVariantMap)));
      QDBusConnection portalBus =
          QDBusConnection::connectToBus(QString::fromStdString(sessionBus), QStringLiteral("stand-in-portal"));
      StandInPortal standInPortal(portalBus);
      portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &standInPortal,
                               QDBusConnection::ExportAllSlots);
      portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
      portal = &standInPortal;
      logind = &standIn;
      launcher = &listener;
      status = RUN_ALL_TESTS();
    }
  }
  for (const pid_t pid : started) kill(pid, SIGTERM);
  for (const pid_t pid : started) waitpid(pid, nullptr, 0);
  return status;
}

#include "desktop_session_test.moc"
