// SPDX-License-Identifier: GPL-3.0-or-later
// Videos given from outside the window: files dropped on it and files named
// on the command line take the road of a file chosen in Select Video's dialog,
// with the same tool commands, the same preview and the same messages.

#include <QCoreApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QSlider>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/flat_button.h"
#include "app/picture_box.h"
#include "common/grab_server_protocol.h"
#include "conversion/form3.h"
#include "selection/video_arguments.h"
#include "process/console_capture.h"
#include "road_support.h"
#include "test_support.h"

namespace {

using kxtest::ui;
using kxtest::drive;
using roadtest::RoadWindow;
namespace fs = std::filesystem;

class RoadOutsideTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(roadtest::mediaToolBuilt()) << "the build lays the media tool out in " << kxtest::appDir();
  }
  static fs::path videos() { return fs::path(std::getenv("KX_TEST_TMP")) / "videos"; }
  static fs::path audio() {
    return kxtest::makeVideo(videos() / "tone.m4a",
                             {"-f", "lavfi", "-i", "sine=duration=3", "-c:a", "aac"});
  }
};

// Puts a script in front of both tools of `app` that appends the tool's name
// and its arguments, one per line, to `log` and then runs the real tool.
void logToolCalls(const fs::path& app, const fs::path& log) {
  for (const kxtest::Tool tool : {kxtest::Tool::Probe, kxtest::Tool::Grab}) {
    const fs::path front = kxtest::toolPath(app, tool);
    const fs::path real = front.parent_path() / "real" / front.filename();
    fs::create_directories(real.parent_path());
    fs::rename(front, real);
    // The whole call in one write: the warm grabber's start comes whenever its
    // process gets to it, and a reader must never see half of it.
    std::ofstream(front) << "#!/bin/sh\ncall=\"${0##*/}\n\"\nfor a; do call=\"$call$a\n\"; done\n"
                         << "printf '%s\\n' \"$call\" >> '" << log.string() << "'\nexec '" << real.string()
                         << "' \"$@\"\n";
    fs::permissions(front, fs::perms::owner_all);
  }
}

// The tools' calls, but the warm grabber's start: it runs beside the first
// frame, whenever its process gets to it, and grabs nothing by itself.
std::string takeLog(const fs::path& log) {
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  in.close();
  fs::remove(log);
  std::string calls;
  const std::string all = text.str();
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t end = all.find("\n\n", at);
    const std::size_t next = end == std::string::npos ? all.size() : end + 2;
    const std::string call = all.substr(at, next - at);
    if (call.find(std::string("\n") + std::string(kx::grabserve::kServeOption) + "\n") == std::string::npos)
      calls += call;
    at = next;
  }
  return calls;
}

std::unique_ptr<QMimeData> filesData(const std::vector<fs::path>& files) {
  auto data = std::make_unique<QMimeData>();
  QList<QUrl> urls;
  for (const fs::path& file : files) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file.string())));
  data->setUrls(urls);
  return data;
}

/// Drags `data` onto the window at `at` (client coordinates) and drops it
/// there, as the platform delivers a drop: to the widget under the point.
/// Whether the drop was accepted.
bool dropOn(kx::Form1& form, const QPoint& at, const QMimeData& data) {
  QWidget* target = form.childAt(at);
  if (!target) target = &form;
  const QPoint local = target->mapFrom(&form, at);
  QDragEnterEvent enter(local, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(local), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
  const bool accepted = drop.isAccepted();
  kxtest::drainEvents();  // the video opens once the drop has been answered
  return accepted;
}

// What Select Video leaves on the window.
struct Seen {
  QString textvid, vidtitle, label4, label8, textresw, textresh, txturl;
  QImage preview;
  bool operator==(const Seen&) const = default;
};

Seen seen(kx::Form1& f) {
  return {ui(f).textvid->text(), ui(f).vidtitle->text(), ui(f).Label4->text(),   ui(f).Label8->text(),
          ui(f).textresw->text(), ui(f).textresh->text(), ui(f).txturl->text(), ui(f).Picture2->drawnImage()};
}

TEST_F(RoadOutsideTest, DropRunsTheDialogsProbeAndGrabCommands) {
  const fs::path video = roadtest::testsrcVideo(videos() / "Drop Me.mp4", 320, 180, 3);
  const fs::path other = roadtest::testsrcVideo(videos() / "other.mp4", 160, 120, 2);
  // Drop points over a bare part of the window, the preview, a slider and a
  // size box (a line edit, which takes drops of its own).
  const struct {
    const char* name;
    QPoint at;
  } rows[] = {{"background", {150, 470}}, {"preview", {400, 150}}, {"time_bar", {400, 386}},
              {"size_box", {100, 410}}};
  RoadWindow w("outside_drop");
  const fs::path log = w.appFolder() / "tools.log";
  logToolCalls(w.appFolder(), log);

  w.select(video);
  const std::string dialogCommands = takeLog(log);
  const Seen throughDialog = seen(w.form());
  ASSERT_NE(dialogCommands.find("v-ffmpeg.exe\n-i\n"), std::string::npos) << dialogCommands;
  ASSERT_NE(dialogCommands.find("vv-ffmpeg.exe\n"), std::string::npos) << dialogCommands;
  ASSERT_EQ(throughDialog.label4, QStringLiteral("Original Video Resolution: 320 x 180"));

  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    w.select(other);  // a different video in between, so the drop must change everything
    takeLog(log);
    ui(w).wslide->setValue(70);
    ASSERT_NE(ui(w).textvid->text().toStdString(), video.string());

    const auto data = filesData({video});
    EXPECT_TRUE(dropOn(w.form(), row.at, *data));
    EXPECT_EQ(takeLog(log), dialogCommands);
    const Seen afterDrop = seen(w.form());
    EXPECT_EQ(afterDrop.textvid, throughDialog.textvid);
    EXPECT_EQ(afterDrop.vidtitle, throughDialog.vidtitle);
    EXPECT_EQ(afterDrop.label4, throughDialog.label4);
    EXPECT_EQ(afterDrop.label8, throughDialog.label8);
    EXPECT_EQ(afterDrop.textresw, throughDialog.textresw);
    EXPECT_EQ(afterDrop.textresh, throughDialog.textresh);
    EXPECT_EQ(afterDrop.txturl, throughDialog.txturl);
    EXPECT_TRUE(afterDrop.preview == throughDialog.preview)
        << "the preview differs: " << afterDrop.preview.width() << "x" << afterDrop.preview.height()
        << " black share " << roadtest::blackShare(afterDrop.preview) << " against "
        << roadtest::blackShare(throughDialog.preview) << ", time bar at " << ui(w).tslide->value();
    EXPECT_EQ(ui(w).wslide->value(), 50) << "the sliders are reset as by Select Video";
  }
  EXPECT_TRUE(w.fixture().messages.messages.empty())
      << w.fixture().messages.messages.front().toStdString();
}

TEST_F(RoadOutsideTest, DropsWithoutLocalFilesAreRefused) {
  RoadWindow w("outside_refused");
  QMimeData remote;
  remote.setUrls({QUrl(QStringLiteral("https://example.org/clip.mp4"))});
  QMimeData text;
  text.setText(QStringLiteral("/some/clip.mp4"));
  EXPECT_FALSE(dropOn(w.form(), {150, 470}, remote));
  EXPECT_FALSE(dropOn(w.form(), {150, 470}, text));
  EXPECT_TRUE(ui(w).textvid->text().isEmpty());
  // Text dropped on a size box is still the box's own business.
  EXPECT_TRUE(dropOn(w.form(), {100, 410}, text));
  EXPECT_EQ(ui(w).textresw->text(), QStringLiteral("/some/clip.mp4"));
  EXPECT_TRUE(ui(w).textvid->text().isEmpty());
}

// A bad file gets the messages it gets through the dialog, whether it comes
// from the command line or from a drop.
TEST_F(RoadOutsideTest, BadFilesGetTheDialogsMessages) {
  const fs::path scratch = kxtest::freshDir("bad_files");
  const fs::path junk = scratch / "junk.mp4";
  { std::ofstream(junk) << "not a video at all\n"; }
  const struct {
    const char* name;
    fs::path file;
  } rows[] = {{"missing", scratch / "no such video.mp4"},
              {"folder", scratch},
              {"audio_only", audio()},
              {"not_a_video", junk}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    RoadWindow byDialog(std::string("dialog_") + row.name);
    byDialog.select(row.file);
    const auto& expected = byDialog.fixture().messages.messages;
    ASSERT_FALSE(expected.empty());

    RoadWindow byArgument(std::string("argument_") + row.name);
    byArgument->openOutsideVideos({row.file.string()});
    EXPECT_EQ(byArgument.fixture().messages.messages, expected);
    EXPECT_TRUE(ui(byArgument).txturl->text().isEmpty());
    EXPECT_TRUE(byArgument->isVisible());

    RoadWindow byDrop(std::string("drop_") + row.name);
    EXPECT_TRUE(dropOn(byDrop.form(), {150, 470}, *filesData({row.file})));
    EXPECT_EQ(byDrop.fixture().messages.messages, expected);
    EXPECT_TRUE(ui(byDrop).txturl->text().isEmpty());
  }
}

TEST_F(RoadOutsideTest, SeveralFilesOpenTheFirstAndSaySo) {
  const fs::path first = roadtest::testsrcVideo(videos() / "first.mp4", 320, 180, 2);
  const fs::path second = roadtest::testsrcVideo(videos() / "second.mp4", 160, 120, 2);
  const kx::VideoArguments given =
      kx::readVideoArguments({first.string(), second.string(), audio().string()}, "/");
  const QString told = QString::fromStdString(kx::severalVideosMessage(given));

  RoadWindow byArgument("several_arguments");
  byArgument->openOutsideVideos({first.string(), second.string(), audio().string()});
  EXPECT_EQ(byArgument.fixture().messages.messages, std::vector<QString>{told});
  EXPECT_EQ(ui(byArgument).textvid->text().toStdString(), first.string());
  EXPECT_EQ(ui(byArgument).Label4->text(), QStringLiteral("Original Video Resolution: 320 x 180"));
  EXPECT_FALSE(ui(byArgument).txturl->text().isEmpty());

  RoadWindow byDrop("several_dropped");
  EXPECT_TRUE(dropOn(byDrop.form(), {100, 410}, *filesData({first, second, audio()})));
  EXPECT_EQ(byDrop.fixture().messages.messages, std::vector<QString>{told});
  // Each window has its own application folder, and with it its own frame file.
  Seen dropped = seen(byDrop.form());
  Seen byArgumentSeen = seen(byArgument.form());
  dropped.txturl = byArgumentSeen.txturl = QString();
  EXPECT_TRUE(dropped == byArgumentSeen);
}

TEST_F(RoadOutsideTest, RelativeArgumentIsTakenFromTheWorkingFolder) {
  const fs::path video = roadtest::testsrcVideo(videos() / "here.mp4", 320, 180, 2);
  const fs::path before = fs::current_path();
  fs::current_path(videos());
  RoadWindow w("outside_relative");
  w->openOutsideVideos({"here.mp4"});
  fs::current_path(before);
  EXPECT_TRUE(w.fixture().messages.messages.empty());
  EXPECT_EQ(ui(w).textvid->text().toStdString(), video.string());
  EXPECT_EQ(ui(w).vidtitle->text(), QStringLiteral("here.mp4"));
  EXPECT_EQ(ui(w).Label4->text(), QStringLiteral("Original Video Resolution: 320 x 180"));
}

// A drop while a conversion runs is Select Video at that moment: the new
// video is probed and shown, and the running conversion goes on with the
// video it started with.
TEST_F(RoadOutsideTest, DropDuringAConversionSelectsTheNewVideo) {
  const fs::path converting = roadtest::testsrcVideo(videos() / "long.mp4", 640, 360, 20);
  const fs::path dropped = roadtest::testsrcVideo(videos() / "dropped.mp4", 160, 120, 2);
  RoadWindow w("outside_during_conversion");
  w.select(converting);
  ui(w).Check1->setChecked(false);  // the option set that keeps the .mp4 name
  ui(w).Check2->setChecked(false);
  const auto data = filesData({dropped});
  bool droppedMidway = false;
  QTimer midway;
  QObject::connect(&midway, &QTimer::timeout, [&] {
    const kx::Form3* host = drive(w).conversionHost();
    if (droppedMidway || !host || ui(w).pb2->value() <= 0) return;
    droppedMidway = true;
    midway.stop();
    dropOn(w.form(), {400, 150}, *data);
  });
  midway.start(5);
  ui(w).Command9->click();  // returns when the conversion has ended

  ASSERT_TRUE(droppedMidway) << "the conversion ended before a drop could be made";
  EXPECT_EQ(ui(w).textvid->text().toStdString(), dropped.string());
  EXPECT_EQ(ui(w).Label4->text(), QStringLiteral("Original Video Resolution: 160 x 120"));
  EXPECT_EQ(ui(w).pb2->value(), 100);
  EXPECT_EQ(kxtest::probeVideoSize(w.appFolder() / "converted_files" / "resized-long.mp4"),
            std::make_pair(640, 360));
  EXPECT_TRUE(w.fixture().messages.messages.empty());
}

}  // namespace
