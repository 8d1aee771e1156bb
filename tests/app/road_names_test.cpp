// SPDX-License-Identifier: GPL-3.0-or-later
// Names and sizes the window must not misread, with the real media tool: a
// file name that is not UTF-8 opens, previews and converts from every way in;
// a video wider or taller than four digits is refused with its size named; and
// where no private folder for the short names exists, the window says so and
// runs nothing.

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "app/clickable_image.h"
#include "platform/short_path.h"
#include "road_support.h"
#include "private_mounts.h"
#include "test_support.h"
#include "tool_processes.h"

namespace {

using kxtest::ui;
using kxtest::drive;
using roadtest::RoadWindow;
namespace fs = std::filesystem;

constexpr const char* kInPrivateTmp = "KX_IN_READ_ONLY_TMP";

// "café clip.mp4" in Latin-1: the é is the one byte E9, which is no UTF-8.
const std::string kLatin1Name = "caf\xE9 clip.mp4";

class RoadNamesTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!roadtest::mediaToolBuilt()) GTEST_SKIP() << "media tool not built";
    // An alias folder of this program's own: other programs on the machine
    // that prune the shared one cannot take an alias away mid-run.
    const fs::path runtime = kxtest::freshDir("runtime");
    if (kx::isShortSafe(runtime.string()) && !std::getenv(kInPrivateTmp)) {
      fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
      setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
  }
  static fs::path videos() { return fs::path(std::getenv("KX_TEST_TMP")) / "videos"; }
};

std::vector<std::string> texts(const std::vector<QString>& messages) {
  std::vector<std::string> out;
  for (const QString& m : messages) out.push_back(m.toStdString());
  return out;
}

void dropFile(kx::Form1& form, const std::string& path) {
  QMimeData data;
  // The URL a file manager sends: the name's bytes percent-encoded.
  data.setUrls({QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"))});
  QDragEnterEvent enter(QPoint(150, 470), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&form, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(150, 470), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&form, &drop);
  kxtest::drainEvents();
}

TEST_F(RoadNamesTest, ANameThatIsNotUtf8OpensPreviewsAndConvertsToTheSameBytes) {
  const fs::path video = roadtest::testsrcVideo(videos() / kLatin1Name, 320, 180, 2);
  ASSERT_TRUE(fs::exists(video));
  enum class Way { CommandLine, Drop, Dialog };
  for (const Way way : {Way::CommandLine, Way::Drop, Way::Dialog}) {
    const char* name = way == Way::CommandLine ? "command_line" : way == Way::Drop ? "drop" : "dialog";
    SCOPED_TRACE(name);
    RoadWindow w(std::string("latin1-") + name);
    if (way == Way::CommandLine) w->openOutsideVideos({video.string()});
    if (way == Way::Drop) dropFile(w.form(), video.string());
    // A dialog that hands over the name's bytes (Qt's own cannot: see below).
    if (way == Way::Dialog) w.select(video);

    EXPECT_EQ(texts(w.fixture().messages.messages), std::vector<std::string>{});
    EXPECT_EQ(ui(w).Label4->text(), QStringLiteral("Original Video Resolution: 320 x 180"));
    EXPECT_TRUE(fs::exists(w.frameFile())) << "no preview frame was grabbed";
    // Shown with the odd byte visibly replaced.
    EXPECT_EQ(ui(w).vidtitle->text(), QString::fromUtf8("caf\xEF\xBF\xBD clip.mp4"));

    ui(w).textresw->setText(QStringLiteral("160"));
    ui(w).textresh->setText(QStringLiteral("90"));
    drive(w).Command9_Click();
    EXPECT_EQ(texts(w.fixture().messages.messages), std::vector<std::string>{});
    const fs::path out = w.appFolder() / "converted_files" / ("resized-" + kLatin1Name + ".avi");
    EXPECT_EQ(kxtest::probeVideoSize(out), std::make_pair(160, 90)) << "no " << out;
    drive(w).Command5_Click();
    ASSERT_EQ(w.fixture().shell.folders.size(), 1u);
    EXPECT_EQ(w.fixture().shell.folders.back(), (w.appFolder() / "converted_files").string());
  }
}

TEST_F(RoadNamesTest, ADialogThatLostTheNameSaysWhichWayInWorksAndRunsNothing) {
  const fs::path video = roadtest::testsrcVideo(videos() / kLatin1Name, 320, 180, 2);
  RoadWindow w("latin1-lost");
  // What Qt's file dialog answers for that file: the name decoded as UTF-8
  // with U+FFFD in place of the byte, encoded again.
  const QString shown = QString::fromUtf8(video.string().c_str());
  w.fixture().dialog.answers.push_back(
      {QFile::encodeName(shown).toStdString(), QFile::encodeName(QFileInfo(shown).fileName()).toStdString()});
  drive(w).Command6_Click();
  ASSERT_EQ(w.fixture().messages.messages.size(), 1u);
  const std::string said = w.fixture().messages.messages.front().toStdString();
  EXPECT_NE(said.find("kestrelix FILE"), std::string::npos) << said;
  EXPECT_NE(said.find("drop it on the window"), std::string::npos) << said;
  EXPECT_FALSE(fs::exists(w.frameFile()));
  EXPECT_EQ(ui(w).Label4->text(), QStringLiteral("Original Video Resolution:")) << "a probe ran";
}

TEST_F(RoadNamesTest, ASideOfMoreThanFourDigitsIsNamedAndNothingIsGrabbed) {
  const struct {
    const char* size;
    const char* said;
  } rows[] = {
      {"10240x720", "This video is 10240 x 720 pixels: Kestrelix reads sizes of up to 9999 x 9999 pixels."},
      {"720x10240", "This video is 720 x 10240 pixels: Kestrelix reads sizes of up to 9999 x 9999 pixels."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.size);
    const fs::path video = kxtest::makeVideo(
        videos() / (std::string("wide-") + row.size + ".avi"),
        {"-f", "lavfi", "-i", std::string("color=c=blue:size=") + row.size + ":rate=1:duration=1", "-c:v",
         "mjpeg", "-pix_fmt", "yuvj420p"});
    RoadWindow w(std::string("wide-") + row.size);
    w.select(video);
    EXPECT_EQ(texts(w.fixture().messages.messages), std::vector<std::string>{row.said});
    EXPECT_FALSE(fs::exists(w.frameFile())) << "a frame was grabbed";
    EXPECT_TRUE(ui(w).textresw->text().isEmpty()) << ui(w).textresw->text().toStdString();
    EXPECT_TRUE(ui(w).textresh->text().isEmpty()) << ui(w).textresh->text().toStdString();
    EXPECT_TRUE(ui(w).txturl->text().isEmpty());
  }
}

// ---- No private folder for the short names at all

// This test again, in a child whose /tmp, /var/tmp and /dev/shm are empty and
// read-only (a mount namespace of its own) and with no XDG_RUNTIME_DIR.
kxtest::Rerun rerunWithoutPrivateFolders(const fs::path& video) {
  return kxtest::rerunThisTestInChild([&] {
    if (!kxtest::enterPrivateMounts()) return false;
    for (const char* place : {"/tmp", "/var/tmp", "/dev/shm"})
      if (!kxtest::mountEmpty(place, true)) return false;
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("TMPDIR");
    setenv(kInPrivateTmp, video.c_str(), 1);
    return true;
  });
}

TEST_F(RoadNamesTest, WithoutAnyPrivateFolderTheWindowSaysSoAndRunsNothing) {
  const char* given = std::getenv(kInPrivateTmp);
  if (!given) {
    // A name that needs an alias.
    const fs::path video = roadtest::testsrcVideo(videos() / "Trip Video.mp4", 160, 120, 2);
    const kxtest::Rerun verdict = rerunWithoutPrivateFolders(video);
    if (!verdict.setUpMissing.empty())
      GTEST_SKIP() << "no mount namespace here for an empty, read-only /tmp (" << verdict.setUpMissing << ")";
    EXPECT_EQ(verdict.failure, "") << "the run without private folders failed; its output is above";
    return;
  }
  const std::string said =
      kx::noPrivateFolderMessage("/tmp/kestrelix-" + std::to_string(geteuid()) + "/short");
  RoadWindow w("no-private-folder");
  w.select(given);
  EXPECT_EQ(texts(w.fixture().messages.messages), std::vector<std::string>{said});
  EXPECT_FALSE(fs::exists(w.frameFile()));
  EXPECT_TRUE(ui(w).txturl->text().isEmpty());
  // Resize has no video to convert: nothing runs, nothing more is said.
  ui(w).textresw->setText(QStringLiteral("96"));
  ui(w).textresh->setText(QStringLiteral("72"));
  drive(w).Command9_Click();
  EXPECT_EQ(texts(w.fixture().messages.messages), std::vector<std::string>{said});
  EXPECT_TRUE(fs::is_empty(w.appFolder() / "converted_files"));
}

// The window over an application folder whose name holds the byte FF: its
// grabs, its conversions and its shell actions use the folder's own bytes.
TEST_F(RoadNamesTest, AnApplicationFolderNamedInOtherBytesGrabsConvertsAndOpensItself) {
  const fs::path video = roadtest::testsrcVideo(videos() / "plain clip.mp4", 320, 180, 2);
  RoadWindow w("app \xFF folder");
  // Shown with the odd byte visibly replaced.
  EXPECT_EQ(ui(w).Dir1->text(),
            QString::fromStdString(w.appFolder().parent_path().string() + "/app \xEF\xBF\xBD folder"));
  w.select(video);
  EXPECT_EQ(texts(w.fixture().messages.messages), std::vector<std::string>{});
  EXPECT_TRUE(fs::exists(w.frameFile())) << "no preview frame was grabbed";

  ui(w).textresw->setText(QStringLiteral("160"));
  ui(w).textresh->setText(QStringLiteral("90"));
  drive(w).Command9_Click();
  EXPECT_EQ(texts(w.fixture().messages.messages), std::vector<std::string>{});
  EXPECT_EQ(kxtest::probeVideoSize(w.appFolder() / "converted_files" / "resized-plain clip.mp4.avi"),
            std::make_pair(160, 90));

  drive(w).Command5_Click();
  emit ui(w).log->clicked();  // the help page
  EXPECT_EQ(w.fixture().shell.folders, std::vector<std::string>{(w.appFolder() / "converted_files").string()});
  EXPECT_EQ(w.fixture().shell.documents, std::vector<std::string>{(w.appFolder() / "help" / "index.html").string()});
}

// The program's own folder may be named in any bytes too: the real program,
// copied into a folder whose name holds the byte FF, finds its tools and its
// frame folder there and grabs the preview of a video given to it.
TEST_F(RoadNamesTest, TheProgramRunsFromAFolderWhoseNameIsNotUtf8) {
  const fs::path video = roadtest::testsrcVideo(videos() / "plain clip.mp4", 320, 180, 2);
  const fs::path app = kxtest::freshDir("program copies") / "Kestrelix \xFF app";
  fs::copy(kxtest::appDir(), app, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  for (const char* made : {"converted_files", "tempf"}) fs::remove_all(app / made);
  const fs::path log = app.parent_path() / "program.log";
  const pid_t program = kxtest::startLogged({(app / "kestrelix").string(), video.string()}, log.string());
  ASSERT_GT(program, 0);
  const fs::path frame = app / "tempf" / "tempfr.jpg";
  kxtest::waitUntil([&] { return kxtest::sizeOf(frame) > 0 || !kxtest::isRunning(program); },
                    std::chrono::seconds(60));
  kill(program, SIGTERM);
  int status = 0;
  waitpid(program, &status, 0);
  const std::string said = kxtest::runCommand({"cat", log.string()}).output;
  EXPECT_GT(kxtest::sizeOf(frame), 0u) << "no preview frame in the program's own folder; it said:\n" << said;
  EXPECT_EQ(said.find("message:"), std::string::npos) << said;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
}

}  // namespace
