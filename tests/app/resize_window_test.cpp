// SPDX-License-Identifier: GPL-3.0-or-later
// Resize and Stop on the real window (offscreen): a video chosen through the
// window's own Select Video, sized with its sliders or typed boxes, converted
// by the real media tool; and what assistive technology is told meanwhile.

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSlider>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "app/flat_button.h"
#include "app/picture_box.h"
#include "conversion/form3.h"
#include "process/console_capture.h"
#include "test_support.h"
#include "tool_processes.h"
#include "window_fixture.h"
#include "form3_test_access.h"

namespace {

using kxtest::ui;
using kxtest::drive;
using kxtest::WhileRunning;

namespace fs = std::filesystem;
using kxtest::sizeOf;

// A generated clip copied under a name with blanks and capitals.
fs::path clip(const std::string& title, int seconds) {
  const fs::path base = kxtest::makeSimpleMp4(
      fs::path(std::getenv("KX_TEST_TMP")) / "sources" / ("clip" + std::to_string(seconds) + ".mp4"), 160,
      120, seconds);
  const fs::path dir = fs::path(std::getenv("KX_TEST_TMP")) / "My Videos";
  fs::create_directories(dir);
  fs::copy_file(base, dir / title, fs::copy_options::overwrite_existing);
  return dir / title;
}

// What a screen reader is told: the names the notice is shown under, in
// order. (Qt's bridge turns each showing into the event a screen reader
// speaks; offscreen there is no bridge to listen to.)
class AnnouncementLog : public QObject {
 public:
  void listenTo(QWidget* notice) { notice->installEventFilter(this); }
  std::vector<std::string> heard;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      QAccessibleInterface* face = QAccessible::queryAccessibleInterface(watched);
      if (face && face->role() == QAccessible::Notification)
        heard.push_back(face->text(QAccessible::Name).toStdString());
    }
    return false;
  }
};

class ResizeWindow : public ::testing::Test {
 protected:
  ResizeWindow() : app(kxtest::makeAppFolder("app")), window(app) {
    log.listenTo(form().findChild<QWidget*>(QStringLiteral("notice")));
  }
  std::vector<std::string>& announcements() { return log.heard; }

  kx::Form1& form() { return window.form(); }

  // Select Video through the window: probe, frame grab, preview.
  void selectVideo(const fs::path& video) {
    window.dialog.willChoose(video);
    drive(form()).Command6_Click();
    ASSERT_FALSE(ui(form()).txturl->text().isEmpty()) << "no frame loaded for " << video;
    // Only a window on the screen speaks.
    form().show();
  }

  fs::path output(const std::string& title, bool avi) const { return kxtest::expectedOutput(app, title, avi); }

  fs::path app;
  kxtest::WindowFixture window;
  AnnouncementLog log;
};

struct SetCase {
  const char* name;
  Qt::CheckState check1, check2;
  bool aviAppended;
};

class ResizeOptionSets : public ResizeWindow, public ::testing::WithParamInterface<SetCase> {};

TEST_P(ResizeOptionSets, SlidersThenResizeEndAt100WithTheEvenSize) {
  const auto& c = GetParam();
  const std::string title = std::string("Trip ") + c.name + ".MP4";
  selectVideo(clip(title, 2));
  ui(form()).Check1->setCheckState(c.check1);
  ui(form()).Check2->setCheckState(c.check2);
  // 160 x 120 at factors 1.03 and 1.06 gives the odd sizes 165 and 127.
  ui(form()).wslide->setValue(53);
  drive(form()).wslide_Click();
  ui(form()).hslide->setValue(56);
  drive(form()).hslide_Click();
  ASSERT_EQ(ui(form()).textresw->text(), "165");
  ASSERT_EQ(ui(form()).textresh->text(), "127");

  ui(form()).Command9->click();

  EXPECT_EQ(ui(form()).textresw->text(), "164");
  EXPECT_EQ(ui(form()).textresh->text(), "126");
  EXPECT_EQ(ui(form()).pb2->value(), 100);
  EXPECT_EQ(ui(form()).pb2->format(), "100%");
  EXPECT_EQ(ui(form()).Label1->text(), "Progress: 100%");
  // The last update showed picture 1 - n (n has moved on to the next one).
  const int shown = 1 - kx::Form3TestAccess(*drive(form()).conversionHost()).n();
  EXPECT_FALSE(ui(form()).pbox->drawnImage().isNull());
  EXPECT_EQ(ui(form()).pbox->drawnImage(), ui(form()).pb[shown]->drawnImage());
  EXPECT_EQ(kxtest::probeVideoSize(output(title, c.aviAppended)), std::make_pair(164, 126));
  ASSERT_FALSE(announcements().empty());
  EXPECT_EQ(announcements().back(), "Conversion finished");
  EXPECT_EQ(std::count(announcements().begin(), announcements().end(), "Conversion finished"), 1);
}

INSTANTIATE_TEST_SUITE_P(Sets, ResizeOptionSets,
                         ::testing::Values(SetCase{"A", Qt::Unchecked, Qt::Unchecked, false},
                                           SetCase{"B", Qt::Unchecked, Qt::Checked, false},
                                           SetCase{"C", Qt::Checked, Qt::Checked, true},
                                           SetCase{"D", Qt::Checked, Qt::Unchecked, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResizeWindow, GreyedSwitchOrNoFrameRunsNothing) {
  ui(form()).Command9->click();  // nothing selected: no frame, not even a host
  EXPECT_EQ(drive(form()).conversionHost(), nullptr);

  const std::string title = "Greyed.MP4";
  selectVideo(clip(title, 2));
  ui(form()).Check1->setCheckState(Qt::PartiallyChecked);
  ui(form()).Command9->click();
  EXPECT_FALSE(fs::exists(output(title, false)));
  EXPECT_FALSE(fs::exists(output(title, true)));
  EXPECT_EQ(ui(form()).pb2->format(), "0 %");  // untouched since start
  EXPECT_EQ(announcements(), std::vector<std::string>{}) << "nothing ran, nothing ended";
}

// A conversion that does not finish its file is announced as failed (its
// message follows), and never as finished.
TEST_F(ResizeWindow, FailureIsAnnouncedNeverAsFinished) {
  const std::string title = "Gone Trip.MP4";
  const fs::path video = clip(title, 2);
  selectVideo(video);
  fs::rename(video, video.string() + ".moved");
  ui(form()).Command9->click();
  ASSERT_EQ(window.messages.messages.size(), 1u);
  EXPECT_EQ(announcements(), std::vector<std::string>{"Conversion failed"});
  EXPECT_EQ(ui(form()).pb2->value(), 0);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(ui(form()).pb2)->text(QAccessible::Description), "0%");
}

// The preview's name says which second of the video it shows.
TEST_F(ResizeWindow, PreviewIsNamedForTheTimeBarsSecond) {
  const auto previewName = [&] {
    return QAccessible::queryAccessibleInterface(ui(form()).Picture2)->text(QAccessible::Name).toStdString();
  };
  selectVideo(clip("Named Trip.MP4", 10));
  EXPECT_EQ(previewName(), "Preview of the video at 0:00:01");
  ui(form()).tslide->setValue(7);
  drive(form()).tslide_Click();
  EXPECT_EQ(previewName(), "Preview of the video at 0:00:07");
  selectVideo(clip("Named Trip.MP4", 10));  // a new selection starts at the first second
  EXPECT_EQ(previewName(), "Preview of the video at 0:00:01");
}

// The typed size makes a small clip slow to convert, so it is still running
// when the timer acts.
void typeLargeSize(kx::Form1& form) {
  ui(form).textresw->setText("1280");
  ui(form).textresh->setText("720");
}

TEST_F(ResizeWindow, StopMidConversionShowsZeroLeavesNoToolKeepsThePartialFile) {
  const std::string title = "Long Trip.MP4";
  selectVideo(clip(title, 10));
  typeLargeSize(form());
  const fs::path out = output(title, true);
  pid_t tool = 0;
  std::vector<pid_t> toolHelpers;  // whatever the tool itself started
  WhileRunning stopper([&] {
    if (sizeOf(out) == 0 || !drive(form()).conversionHost()) return false;
    tool = kx::Form3TestAccess(*drive(form()).conversionHost()).conApp2()->ProcessID();
    toolHelpers = kxtest::runningChildrenOf(tool);
    ui(form()).stop->click();
    return true;
  });

  ui(form()).Command9->click();

  ASSERT_NE(tool, 0) << "the conversion ended before Stop";
  EXPECT_EQ(ui(form()).pb2->value(), 0);
  EXPECT_EQ(ui(form()).pb2->format(), "0%");
  EXPECT_TRUE(kxtest::waitUntil([&] { return !kxtest::isRunning(tool); }));
  EXPECT_TRUE(kxtest::waitUntil([&] { return kxtest::noneRunning(toolHelpers); }));
  EXPECT_TRUE(kxtest::withoutWarmGrabbers(kxtest::runningChildrenNamed("vv-ffmpeg.exe")).empty());
  EXPECT_GT(sizeOf(out), 0u);
  for (const std::string& heard : announcements())
    EXPECT_EQ(heard.rfind("Conversion progress ", 0), 0u) << "a stopped conversion says no more: " << heard;
}

TEST_F(ResizeWindow, SecondResizeMidConversionLeavesOneToolAndAPlayableResult) {
  const std::string title = "Twice Trip.MP4";
  selectVideo(clip(title, 10));
  typeLargeSize(form());
  const fs::path out = output(title, true);
  std::size_t mostTools = 0;
  bool resizedAgain = false;
  WhileRunning second([&] {
    mostTools = std::max(mostTools, kxtest::withoutWarmGrabbers(kxtest::runningChildrenNamed("vv-ffmpeg.exe")).size());
    if (resizedAgain || sizeOf(out) == 0) return false;
    resizedAgain = true;
    ui(form()).textresw->setText("96");
    ui(form()).textresh->setText("72");
    ui(form()).Command9->click();  // runs to its end inside the first one's wait
    return true;
  });

  ui(form()).Command9->click();

  ASSERT_TRUE(resizedAgain);
  EXPECT_EQ(mostTools, 1u);
  EXPECT_EQ(kxtest::probeVideoSize(out), std::make_pair(96, 72));
  EXPECT_TRUE(kxtest::decodesCleanly(out));
  // Only the second one finished; the first one's wait ended without a word.
  EXPECT_EQ(std::count(announcements().begin(), announcements().end(), "Conversion finished"), 1);
  ASSERT_FALSE(announcements().empty());
  EXPECT_EQ(announcements().back(), "Conversion finished");
}

TEST_F(ResizeWindow, ClosingMidConversionEndsTheToolAndTheProgram) {
  const std::string title = "Closed Trip.MP4";
  selectVideo(clip(title, 10));
  typeLargeSize(form());
  const fs::path out = output(title, true);
  pid_t tool = 0;
  std::vector<pid_t> toolHelpers;
  bool resizeReturned = false;
  QTimer::singleShot(0, [&] {
    ui(form()).Command9->click();
    resizeReturned = true;
  });
  WhileRunning closer([&] {
    if (sizeOf(out) == 0 || !drive(form()).conversionHost()) return false;
    tool = kx::Form3TestAccess(*drive(form()).conversionHost()).conApp2()->ProcessID();
    toolHelpers = kxtest::runningChildrenOf(tool);
    form().close();
    return true;
  });
  QTimer bound;  // should all else fail
  bound.setSingleShot(true);
  QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  bound.start(120000);

  const int code = QApplication::exec();  // returns once the window has asked the program to end

  EXPECT_EQ(code, 0);
  EXPECT_TRUE(resizeReturned);
  ASSERT_NE(tool, 0);
  EXPECT_TRUE(kxtest::waitUntil([&] { return !kxtest::isRunning(tool); }));
  EXPECT_TRUE(kxtest::waitUntil([&] { return kxtest::noneRunning(toolHelpers); }));
  EXPECT_TRUE(kxtest::withoutWarmGrabbers(kxtest::runningChildrenNamed("vv-ffmpeg.exe")).empty());
}

}  // namespace

// ---- Fit in ----------------------------------------------------------------------

namespace {

// Seconds left as the title says them ("37% · 1 min 10 s left — Kestrelix");
// nullopt while it says none.
std::optional<double> titleSecondsLeft(const QString& title) {
  const QString text = title.section(QStringLiteral(" left"), 0, 0);
  if (text == title) return std::nullopt;
  const QString tail = text.section(QString::fromUtf8("\u00b7 "), 1);
  double seconds = 0;
  const QStringList words = tail.split(' ', Qt::SkipEmptyParts);
  for (int i = 0; i + 1 < words.size(); i += 2) {
    const double value = words[i].toDouble();
    if (words[i + 1] == "h") seconds += 3600 * value;
    else if (words[i + 1] == "min") seconds += 60 * value;
    else if (words[i + 1] == "s") seconds += value;
  }
  return seconds;
}

}  // namespace

// With Fit in off the command is the one it always was; on, it differs by the
// limit option in front of the output and by nothing else.
TEST_F(ResizeWindow, FitInOffLeavesTheCommandAsItWasOnAddsOnlyTheLimit) {
  const std::string title = "Fit Trip.MP4";
  selectVideo(clip(title, 10));
  ui(form()).Check1->setCheckState(Qt::Unchecked);
  ui(form()).Check2->setCheckState(Qt::Unchecked);
  ui(form()).textresw->setText("320");
  ui(form()).textresh->setText("240");
  ASSERT_FALSE(ui(form()).fitIn->isChecked()) << "Fit in is off at the start";
  EXPECT_FALSE(ui(form()).fitMegabytes->isEnabled());
  ui(form()).fitMegabytes->setText("abc");  // not read while off
  // The command as the runner holds it while the tool runs.
  std::string ran;
  WhileRunning reader([&] {
    kx::Form3* host = drive(form()).conversionHost();
    if (!host) return false;
    const auto& runner = kx::Form3TestAccess(*host).conApp2();
    if (runner && !runner->CommandLine().empty()) ran = runner->CommandLine();
    return false;
  });
  ui(form()).Command9->click();
  ASSERT_TRUE(window.messages.messages.empty());
  const std::string off = ran;
  EXPECT_EQ(off.find("fit"), std::string::npos) << off;
  const std::size_t output = off.find(" -sameq -s 320x240 -y ") + std::string(" -sameq -s 320x240 -y").size();
  ASSERT_NE(output, std::string::npos + std::string(" -sameq -s 320x240 -y").size()) << "[" << off << "]";

  ui(form()).fitIn->setChecked(true);
  EXPECT_TRUE(ui(form()).fitMegabytes->isEnabled());
  ui(form()).fitMegabytes->setText("1");
  ran.clear();
  ui(form()).Command9->click();
  ASSERT_TRUE(window.messages.messages.empty()) << window.messages.messages.front().toStdString();
  const std::string on = ran;
  EXPECT_EQ(on, off.substr(0, output) + " -fit_bytes 1000000" + off.substr(output));
}

// Resize with a limit: the bar runs once from 0 to 100 over both passes, the
// time left in the title points at one end throughout, the file is under the
// limit and the end says how close.
TEST_F(ResizeWindow, FitInRunsTheBarOnceAndMeetsTheLimit) {
  const std::string title = "Fit Long Trip.MP4";
  selectVideo(clip(title, 10));
  ui(form()).Check1->setCheckState(Qt::Unchecked);
  ui(form()).Check2->setCheckState(Qt::Unchecked);
  ui(form()).textresw->setText("640");
  ui(form()).textresh->setText("480");
  ui(form()).fitIn->setChecked(true);
  ui(form()).fitMegabytes->setText("2");
  std::vector<int> values;
  std::vector<std::pair<double, double>> ends;  // (clock, clock + seconds left)
  const auto clock = [] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  };
  WhileRunning watcher([&] {
    if (values.empty() || values.back() != ui(form()).pb2->value()) values.push_back(ui(form()).pb2->value());
    if (const auto left = titleSecondsLeft(form().windowTitle())) ends.emplace_back(clock(), clock() + *left);
    return false;
  });
  const double started = clock();
  ui(form()).Command9->click();
  const double finished = clock();
  values.push_back(ui(form()).pb2->value());  // the last update may come after the watcher's last look

  ASSERT_TRUE(window.messages.messages.empty()) << window.messages.messages.front().toStdString();
  ASSERT_FALSE(values.empty());
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << "the bar went back";
  EXPECT_EQ(values.back(), 100);
  const fs::path out = output(title, false);
  EXPECT_GT(sizeOf(out), 0u);
  EXPECT_LE(sizeOf(out), 2'000'000u);
  // Every estimate of the end, once shown, lies within half of the run's
  // length of the real end: the passes are one run to the estimate (a bar
  // that took the first pass for the whole run is off by far more; a short
  // run on a busy machine is off by a third now and then).
  const double run = finished - started;
  ASSERT_FALSE(ends.empty()) << "the title never gave a time left";
  for (const auto& [at, end] : ends)
    EXPECT_NEAR(end, finished, run / 2) << "estimated at " << at - started << " s of " << run << " s";
  ASSERT_FALSE(announcements().empty());
  EXPECT_EQ(announcements().back().rfind("Conversion finished: resized-" + title + " \u2014 ", 0), 0u)
      << announcements().back();
  EXPECT_NE(announcements().back().find(" MB of 2 MB"), std::string::npos) << announcements().back();
}

// A limit that is no limit, or one the video cannot meet, is named and
// nothing runs.
TEST_F(ResizeWindow, FitInRefusesALimitItCannotMeetAndRunsNothing) {
  const std::string title = "Fit Refused.MP4";
  selectVideo(clip(title, 10));
  ui(form()).fitIn->setChecked(true);
  struct Row {
    const char* typed;
    const char* width;
    const char* says;
  };
  for (const Row& row : {Row{"abc", "320", "is not a number"}, Row{"0", "320", "at least 1 MB"},
                         Row{"-5", "320", "at least 1 MB"}, Row{"1e9", "320", "more than any video needs"},
                         Row{"25", "320", "can use at most"}, Row{"1", "4000", "needs at least"}}) {
    window.messages.messages.clear();
    ui(form()).fitMegabytes->setText(row.typed);
    ui(form()).textresw->setText(row.width);
    ui(form()).textresh->setText(row.width == std::string("4000") ? "3000" : "240");
    ui(form()).Command9->click();
    ASSERT_EQ(window.messages.messages.size(), 1u) << row.typed;
    EXPECT_TRUE(window.messages.messages.front().contains(QString::fromUtf8(row.says)))
        << row.typed << ": " << window.messages.messages.front().toStdString();
    EXPECT_EQ(drive(form()).conversionHost(), nullptr) << row.typed << ": a conversion was started";
  }
  EXPECT_FALSE(fs::exists(output(title, true)));
  EXPECT_EQ(announcements(), std::vector<std::string>{}) << "nothing ran, nothing ended";
}
