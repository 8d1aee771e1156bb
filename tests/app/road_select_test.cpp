// SPDX-License-Identifier: GPL-3.0-or-later
// Select Video on the window with the real media tool: the probe fills the
// labels, the time bar and the size boxes and the first frame is fitted into
// the preview; cancelled dialogs, unreadable files, audio-only files and
// awkward paths; the probe tool's odd reports through stand-in tools.

#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTimer>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "app/picture_box.h"
#include "process/console_capture.h"
#include "common/grab_server_protocol.h"
#include "road_support.h"
#include "test_support.h"
#include "tool_processes.h"

namespace {

using kxtest::ui;
using kxtest::drive;
using kxtest::state;
using roadtest::RoadWindow;
namespace fs = std::filesystem;

const QString kSelectValid = QStringLiteral("Please select a valid video file");
const QString kUnknownFormat = QStringLiteral("Unkown video format. Video file could be corrupted.");

class RoadSelectTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(roadtest::mediaToolBuilt()) << "the build lays the media tool out in " << kxtest::appDir();
  }
  static fs::path videos() { return fs::path(std::getenv("KX_TEST_TMP")) / "videos"; }
};

TEST_F(RoadSelectTest, ProbeFillsLabelsTimeBarAndSizesAndDrawsTheFirstFrame) {
  const fs::path video = roadtest::testsrcVideo(videos() / "bars.mp4", 320, 180, 4);
  RoadWindow w("select_basic");
  w.select(video);
  auto& f = w.form();

  EXPECT_TRUE(w.fixture().messages.messages.empty());
  EXPECT_EQ(ui(f).textvid->text().toStdString(), video.string());
  EXPECT_EQ(ui(f).vidtitle->text(), QStringLiteral("bars.mp4"));
  EXPECT_EQ(ui(f).Label8->text(), QStringLiteral("Video Duration: 00:00:04.00"));
  EXPECT_EQ(state(f).duration_sec, 4);
  EXPECT_EQ(ui(f).tslide->minimum(), 1);
  EXPECT_EQ(ui(f).tslide->maximum(), 4);
  EXPECT_EQ(ui(f).tslide->value(), 1);
  EXPECT_EQ(ui(f).Label5->text(), QStringLiteral("0:00.01"));
  EXPECT_EQ(ui(f).Label4->text(), QStringLiteral("Original Video Resolution: 320 x 180"));
  EXPECT_EQ(ui(f).vidresw->text(), QStringLiteral("320"));
  EXPECT_EQ(ui(f).vidresh->text(), QStringLiteral("180"));
  EXPECT_EQ(ui(f).textresw->text(), QStringLiteral("320"));
  EXPECT_EQ(ui(f).textresh->text(), QStringLiteral("180"));
  EXPECT_TRUE(state(f).flagvsize);
  EXPECT_FALSE(state(f).flvyes);
  EXPECT_TRUE(ui(f).txturl->text().endsWith(QStringLiteral("/tempf/tempfr.jpg"))) << ui(f).txturl->text().toStdString();
  EXPECT_TRUE(fs::exists(w.frameFile()));
  EXPECT_EQ(state(f).conApp->CommandLine(), "");  // the probe's run has ended

  // The frame, fitted to 240 x 135 and showing the test pattern's bars.
  EXPECT_DOUBLE_EQ(ui(f).Picture2->logicalWidth(), 240);
  EXPECT_DOUBLE_EQ(ui(f).Picture2->logicalHeight(), 135);
  const QImage shown = ui(f).Picture2->drawnImage();
  ASSERT_EQ(shown.size(), QSize(240, 135));
  EXPECT_LT(roadtest::blackShare(shown), 0.5);
  for (const QColor bar : {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(0, 255, 255),
                           QColor(255, 0, 255), QColor(255, 255, 0)})
    EXPECT_GT(roadtest::colourShare(shown, bar), 0.02) << bar.name().toStdString();
  // The base preview is a copy of what the fit drew.
  EXPECT_EQ(ui(f).Picture3->drawnImage(), shown);
  EXPECT_DOUBLE_EQ(ui(f).Picture3->logicalWidth(), 240);
  EXPECT_DOUBLE_EQ(ui(f).Picture3->logicalHeight(), 135);
  // The preview area keeps its top-left corner.
  EXPECT_EQ(ui(f).Picture2->pos(), QPoint(326, 82));
}

TEST_F(RoadSelectTest, PreviewTakesTheFramesProportions) {
  const struct {
    const char* name;
    int width, height;
    double previewWidth, previewHeight;
  } rows[] = {
      {"portrait_keeps_an_unrounded_width", 180, 320, 112.5, 200},
      {"small_square_keeps_its_own_size", 160, 160, 160, 160},
      {"nearly_square_landscape_grows_taller_than_200", 220, 200, 240, 218},
  };
  RoadWindow w("select_fit");
  for (const auto& row : rows) {
    const fs::path video = roadtest::testsrcVideo(
        videos() / (std::string(row.name) + ".mp4"), row.width, row.height, 2);
    w.select(video);
    EXPECT_DOUBLE_EQ(ui(w).Picture2->logicalWidth(), row.previewWidth) << row.name;
    EXPECT_DOUBLE_EQ(ui(w).Picture2->logicalHeight(), row.previewHeight) << row.name;
    const QImage shown = ui(w).Picture2->drawnImage();
    EXPECT_EQ(shown.size(), ui(w).Picture2->size()) << row.name;
    EXPECT_LT(roadtest::blackShare(shown), 0.5) << row.name;
  }
  EXPECT_TRUE(w.fixture().messages.messages.empty());
}

TEST_F(RoadSelectTest, CancelOnFirstUseResetsAndAsksForAVideo) {
  RoadWindow w("select_cancel_first");
  ui(w).wslide->setValue(80);
  ui(w).hslide->setValue(10);
  ui(w).tslide->setValue(40);
  w.selectCancelled();
  EXPECT_EQ(w.fixture().messages.messages, std::vector<QString>{kSelectValid});
  EXPECT_EQ(ui(w).wslide->value(), 50);
  EXPECT_EQ(ui(w).hslide->value(), 50);
  EXPECT_EQ(ui(w).tslide->value(), 1);
  EXPECT_DOUBLE_EQ(ui(w).Picture1->logicalWidth(), 240);
  EXPECT_DOUBLE_EQ(ui(w).Picture1->logicalHeight(), 200);
  EXPECT_TRUE(ui(w).Picture2->drawnImage().isNull());
  EXPECT_EQ(ui(w).Label4->text(), QStringLiteral("Original Video Resolution:"));
  EXPECT_FALSE(fs::exists(w.frameFile())) << "nothing may be probed or grabbed";
  EXPECT_EQ(w.fixture().dialog.filters, std::vector<QString>{QStringLiteral("Video Files ()|")});
}

TEST_F(RoadSelectTest, CancelAfterASelectionProbesThePreviousVideoAgain) {
  const fs::path video = roadtest::testsrcVideo(videos() / "again.mp4", 320, 180, 3);
  RoadWindow w("select_cancel_again");
  w.select(video);
  ASSERT_TRUE(state(w).flagvsize);
  ui(w).textresw->setText(QStringLiteral("999"));
  ui(w).wslide->setValue(90);
  fs::remove(w.frameFile());

  w.selectCancelled();
  EXPECT_TRUE(w.fixture().messages.messages.empty());
  EXPECT_EQ(ui(w).textvid->text().toStdString(), video.string());
  EXPECT_EQ(ui(w).vidtitle->text(), QStringLiteral("again.mp4")) << "a cancel keeps the previous name";
  EXPECT_EQ(ui(w).textresw->text(), QStringLiteral("320"));
  EXPECT_EQ(ui(w).wslide->value(), 50);
  EXPECT_TRUE(fs::exists(w.frameFile())) << "the first frame is grabbed again";
  EXPECT_DOUBLE_EQ(ui(w).Picture2->logicalWidth(), 240);
  EXPECT_LT(roadtest::blackShare(ui(w).Picture2->drawnImage()), 0.5);

  w.selectCancelled();
  // The filter text grows by one identical entry per use.
  ASSERT_EQ(w.fixture().dialog.filters.size(), 3u);
  EXPECT_EQ(w.fixture().dialog.filters[2],
            QStringLiteral("Video Files ()||Video Files ()||Video Files ()|"));
}

TEST_F(RoadSelectTest, UnreadableFileShowsTheUnknownFormatMessage) {
  const fs::path good = roadtest::testsrcVideo(videos() / "good.mp4", 320, 180, 2);
  const fs::path junk = kxtest::freshDir("junk") / "junk.mp4";
  { std::ofstream(junk) << "not a video at all\n"; }
  RoadWindow w("select_junk");
  w.select(good);
  ASSERT_FALSE(ui(w).txturl->text().isEmpty());
  fs::remove(w.frameFile());

  w.select(junk);
  EXPECT_EQ(w.fixture().messages.messages, std::vector<QString>{kUnknownFormat});
  EXPECT_TRUE(ui(w).txturl->text().isEmpty()) << "the preview counts as absent";
  EXPECT_FALSE(state(w).flagvsize);
  EXPECT_FALSE(fs::exists(w.frameFile())) << "no frame is grabbed";
  EXPECT_EQ(ui(w).Label4->text(), QStringLiteral("Original Video Resolution: 320 x 180"))
      << "the labels keep the previous video's text";
}

TEST_F(RoadSelectTest, AudioOnlyFileSetsTheDurationAndAsksForAVideo) {
  const fs::path audio = kxtest::makeVideo(videos() / "tone.m4a",
                                           {"-f", "lavfi", "-i", "sine=duration=3", "-c:a", "aac"});
  RoadWindow w("select_audio");
  w.select(audio);
  EXPECT_EQ(w.fixture().messages.messages, std::vector<QString>{kSelectValid});
  EXPECT_EQ(ui(w).Label8->text().left(24), QStringLiteral("Video Duration: 00:00:03"));
  EXPECT_EQ(ui(w).tslide->maximum(), 3);
  EXPECT_EQ(ui(w).Label4->text(), QStringLiteral("Original Video Resolution:"));
  EXPECT_TRUE(ui(w).vidresw->text().isEmpty());
  EXPECT_FALSE(state(w).flagvsize);
  EXPECT_TRUE(ui(w).txturl->text().isEmpty());
  EXPECT_FALSE(fs::exists(w.frameFile()));
}

// After a video, an audio file must not leave the video's preview standing
// for it: Resize would convert the audio file at the video's size.
TEST_F(RoadSelectTest, AudioOnlyFileAfterAVideoLeavesNothingToResize) {
  const fs::path good = roadtest::testsrcVideo(videos() / "good.mp4", 320, 180, 2);
  const fs::path audio = kxtest::makeVideo(videos() / "tone.m4a",
                                           {"-f", "lavfi", "-i", "sine=duration=3", "-c:a", "aac"});
  RoadWindow w("select_audio_after_video");
  w.select(good);
  ASSERT_FALSE(ui(w).txturl->text().isEmpty());
  w.select(audio);
  EXPECT_EQ(w.fixture().messages.messages, std::vector<QString>{kSelectValid});
  EXPECT_TRUE(ui(w).txturl->text().isEmpty()) << "the preview counts as absent";
  const fs::path converted = w.appFolder() / "converted_files";
  drive(w).Command9_Click();
  EXPECT_TRUE(fs::is_empty(converted)) << "Resize converts nothing";
}

// A window over an application folder of its own, loaded and shown, with
// services that record what it asks of them: for tests that drive its clicks
// while its own waits run.
struct LoadedForm {
  explicit LoadedForm(const std::string& name)
      : app(kxtest::makeAppFolder(name)), form(app.string(), kx::UiServices{&dialog, &messages, &shell, {}, nullptr}) {
    form.Form_Load();
    form.show();
  }
  fs::path app;
  kxtest::ScriptedFileDialog dialog;
  kxtest::MessageRecorder messages;
  kxtest::ShellRecorder shell;
  kx::Form1 form;
};

// Presses Stop from inside the window's wait, once the one tool named `tool`
// has started its FFmpeg; `timer` looks every 20 ms and stops once pressed.
void pressStopOnceRunning(QTimer& timer, kx::Form1& form, const char* tool) {
  QObject::connect(&timer, &QTimer::timeout, [&timer, &form, tool] {
    const auto tools = kxtest::runningChildrenOf(getpid(), tool);
    if (tools.size() != 1 || kxtest::runningChildrenOf(tools.front()).empty()) return;
    timer.stop();
    drive(form).stop_Click();
  });
  timer.start(20);
}

// Stop ends the tools by name, and "v-ffmpeg.exe" is the probe's name: a
// probe that waits while Stop is pressed has its tool ended too (as the table
// in app/form1.h says). The tools are ended as the program
// ends them, SIGTERM first: the probe's tool then reports an unknown format.
// The probe is held on a named pipe; were it not ended, it would read the
// stream written into the pipe 20 s later (which, read from a pipe, has no
// duration: "Please select a valid video file").
TEST_F(RoadSelectTest, StopWhileAProbeWaitsEndsTheProbesTool) {
  const fs::path dir = kxtest::freshDir("stop-during-probe");
  const fs::path stream = dir / "bars.ts";
  ASSERT_EQ(kxtest::runCommand({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x180:duration=2",
                                "-c:v", "mpeg2video", stream.string()}).exitCode, 0);
  const fs::path held = dir / "held.ts";
  ASSERT_EQ(mkfifo(held.c_str(), 0600), 0);
  const pid_t lateWriter =
      kxtest::startLogged({"/bin/sh", "-c", "sleep 20; cat \"$0\" > \"$1\"", stream.string(), held.string()});
  ASSERT_GT(lateWriter, 0);

  LoadedForm w("stop-during-probe-app");
  w.dialog.willChoose(held);
  // Stop is pressed from inside the probe's wait, once its tool has started
  // ffprobe on the pipe.
  QTimer pressStop;
  pressStopOnceRunning(pressStop, w.form, "v-ffmpeg.exe");
  drive(w.form).Command6_Click();
  EXPECT_FALSE(pressStop.isActive()) << "the probe's tool was never seen running";

  kill(lateWriter, SIGKILL);
  waitpid(lateWriter, nullptr, 0);
  ASSERT_EQ(w.messages.messages.size(), 1u);
  EXPECT_EQ(w.messages.messages.front(), kUnknownFormat) << w.messages.messages.front().toStdString();
  EXPECT_EQ(ui(w.form).Label4->text(), QStringLiteral("Original Video Resolution:")) << "the probe was not ended";
}

std::string bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The same Stop while a time bar grab waits, at real size (1920x1080 H.264
// with B-frames, a long group of pictures, two busy loops beside it): the
// time bar's grab is served by the warm grabber, which shows the keyframe
// picture first; Stop, pressed once that picture is in the frame file, ends
// the warm grabber with the other tools, and nothing grabs the exact frame
// after it: the frame file, and with it the preview, stays the picture shown.
TEST_F(RoadSelectTest, StopWhileATimeBarGrabWaitsLeavesTheFrameAsItWas) {
  const fs::path video = kxtest::makeVideo(
      videos() / "real size.mp4", {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=10", "-c:v",
                                   "libx264", "-preset", "veryfast", "-bf", "3", "-g", "250", "-pix_fmt", "yuv420p"});
  LoadedForm w("stop-during-grab-app");
  w.dialog.willChoose(video);
  drive(w.form).Command6_Click();
  ASSERT_EQ(ui(w.form).Label4->text(), QStringLiteral("Original Video Resolution: 1920 x 1080"));
  const fs::path frame = w.app / "tempf" / "tempfr.jpg";
  const std::string firstFrame = bytesOf(frame);
  ASSERT_FALSE(firstFrame.empty());

  std::string shownAtStop;
  QTimer pressStop;
  {
    const kxtest::BusyLoops busy;
    QObject::connect(&pressStop, &QTimer::timeout, [&] {
      const auto grabbers = kxtest::runningChildrenOf(getpid(), "vv-ffmpeg.exe");
      if (grabbers.size() != 1 || !kxtest::isWarmGrabber(grabbers.front())) return;
      const std::string shown = bytesOf(frame);
      if (shown.empty() || shown == firstFrame) return;
      pressStop.stop();
      shownAtStop = shown;
      drive(w.form).stop_Click();
    });
    pressStop.start(20);
    ui(w.form).tslide->setValue(9);
    drive(w.form).tslide_Click();
  }

  ASSERT_FALSE(pressStop.isActive()) << "the warm grabber's keyframe picture was never seen";
  EXPECT_TRUE(kxtest::runningChildrenOf(getpid(), "vv-ffmpeg.exe").empty());
  EXPECT_TRUE(bytesOf(frame) == shownAtStop) << "the grab at second 9 went on after Stop";
  EXPECT_TRUE(w.messages.messages.empty());
}

TEST_F(RoadSelectTest, PathWithBlanksUpperCaseAndNonAsciiLettersWorks) {
  const fs::path folder = kxtest::freshDir("My Vidéos Été");
  const fs::path video = folder / "Clip Ünïcode ÅB.MP4";
  fs::copy_file(roadtest::testsrcVideo(videos() / "plain.mp4", 320, 180, 2), video);
  RoadWindow w("select_awkward_path");
  w.select(video);
  EXPECT_TRUE(w.fixture().messages.messages.empty());
  EXPECT_EQ(ui(w).vidtitle->text(), QString::fromUtf8("Clip Ünïcode ÅB.MP4"));
  EXPECT_EQ(ui(w).Label4->text(), QStringLiteral("Original Video Resolution: 320 x 180"));
  EXPECT_DOUBLE_EQ(ui(w).Picture2->logicalHeight(), 135);
  EXPECT_LT(roadtest::blackShare(ui(w).Picture2->drawnImage()), 0.5);
}

TEST_F(RoadSelectTest, VideoShorterThanOneSecondHasOnlySecondOneOnTheTimeBar) {
  const fs::path longer = roadtest::testsrcVideo(videos() / "longer.mp4", 320, 180, 4);
  const fs::path video = kxtest::makeVideo(
      videos() / "short.mp4", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=0.5",
                               "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
  RoadWindow w("select_short");
  w.select(longer);
  ASSERT_EQ(ui(w).tslide->maximum(), 4);
  w.select(video);
  EXPECT_EQ(state(w).duration_sec, 0);
  EXPECT_EQ(ui(w).tslide->minimum(), 1);
  EXPECT_EQ(ui(w).tslide->maximum(), 1) << "the previous video's maximum must not carry over";
  EXPECT_EQ(ui(w).Label4->text(), QStringLiteral("Original Video Resolution: 160 x 120"));
}

// The frame file is shared by every video: a new video whose grab at second 1
// finds no picture must show its own start, never the previous video's frame.
TEST_F(RoadSelectTest, NewVideoWithoutAFrameAtSecondOneShowsItsOwnStart) {
  const std::vector<std::string> redClip = {"-f", "lavfi", "-i", "color=c=red:s=160x120:r=25:d=0.5"};
  const std::vector<std::string> h264 = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const struct {
    const char* name;
    fs::path video;
    int timeBarMaximum;
  } rows[] = {
      {"half a second", kxtest::makeVideo(videos() / "red_half.mp4", with(redClip, h264)), 1},
      // Its timeline starts at second 2, so second 1 of the file has no picture.
      {"first picture at second 2",
       kxtest::makeVideo(videos() / "red_late.mkv", with(with(redClip, {"-output_ts_offset", "2"}), h264)), 2},
  };
  const fs::path colourful = roadtest::testsrcVideo(videos() / "colourful.mp4", 320, 180, 4);
  RoadWindow w("select_no_frame_at_one");
  for (const auto& row : rows) {
    w.select(colourful);
    ASSERT_GT(roadtest::colourShare(ui(w).Picture2->drawnImage(), QColor(0, 0, 255)), 0.02) << row.name;

    w.select(row.video);
    EXPECT_TRUE(w.fixture().messages.messages.empty()) << row.name;
    EXPECT_EQ(ui(w).Label4->text(), QStringLiteral("Original Video Resolution: 160 x 120")) << row.name;
    EXPECT_EQ(ui(w).tslide->maximum(), row.timeBarMaximum) << row.name;
    EXPECT_FALSE(ui(w).txturl->text().isEmpty()) << row.name << ": the clip counts as loaded";
    EXPECT_DOUBLE_EQ(ui(w).Picture2->logicalWidth(), 240) << row.name;
    EXPECT_DOUBLE_EQ(ui(w).Picture2->logicalHeight(), 180) << row.name;
    EXPECT_GT(roadtest::colourShare(ui(w).Picture2->drawnImage(), Qt::red), 0.95) << row.name;
    EXPECT_GT(roadtest::colourShare(ui(w).Picture3->drawnImage(), Qt::red), 0.95) << row.name;
  }
}

// Stand-in tools (shell scripts) stage reports the real tool never writes.
class StandInTools : public RoadSelectTest {
 protected:
  void SetUp() override {
    RoadSelectTest::SetUp();
    if (IsSkipped()) return;
    window = std::make_unique<RoadWindow>(testing::UnitTest::GetInstance()->current_test_info()->name());
    frame = kxtest::makeVideo(videos() / "frame.jpg", {"-f", "lavfi", "-i", "testsrc=size=320x240",
                                                       "-vframes", "1", "-f", "mjpeg"});
    grabLog = window->appFolder() / "grabs.log";
  }
  void writeTool(kxtest::Tool tool, const std::string& body) {
    const fs::path path = kxtest::toolPath(window->appFolder(), tool);
    fs::remove(path);
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
  }
  // A grab tool that logs its arguments, writes the frame and reports `text`;
  // from its fourth run on it stays silent, so a fault ends in a count, not a
  // grab loop without end.
  void writeGrabTool(const std::string& text) {
    const std::string log = "'" + grabLog.string() + "'";
    writeTool(kxtest::Tool::Grab, "echo \"$*\" >> " + log + "\nfor a; do out=$a; done\ncp '" +
                                      frame.string() + "' \"$out\"\n[ $(wc -l < " + log +
                                      ") -le 3 ] && printf '" + text + "'\nexit 0\n");
  }
  // The one-shot grabs: the warm grabber the window starts beside the first
  // frame runs the same tool, but grabs nothing until the time bar moves.
  std::vector<std::string> grabs() const {
    std::vector<std::string> lines;
    std::ifstream in(grabLog);
    for (std::string line; std::getline(in, line);)
      if (line.rfind(std::string(kx::grabserve::kServeOption), 0) != 0) lines.push_back(line);
    return lines;
  }
  std::unique_ptr<RoadWindow> window;
  fs::path frame;
  fs::path grabLog;
};

const std::string kTwoDigitWidthReport =
    "  Duration: 00:00:04.00, start: 0.000000, bitrate: 64 kb/s\\n"
    "    Stream #0.0: Video: h263, yuv420p, 64x48, 25 tbr\\n";

TEST_F(StandInTools, AGrabsOwnOutputNeverStartsAnotherGrab) {
  // A width cut as ", 64" is no number: the size is shown and one frame is
  // grabbed, and the grab tool's identical report is not read again.
  writeTool(kxtest::Tool::Probe, "printf '" + kTwoDigitWidthReport + "'\n");
  writeGrabTool(kTwoDigitWidthReport);
  window->select(videos() / "frame.jpg");
  EXPECT_FALSE(state(*window).flagvsize);
  EXPECT_EQ(ui(window).Label4->text(), QStringLiteral("Original Video Resolution: , 64 x 48"));
  EXPECT_EQ(ui(window).vidresw->text(), QStringLiteral(", 64"));
  ASSERT_EQ(grabs().size(), 1u);
  EXPECT_NE(grabs()[0].find("-ss 1 -i "), std::string::npos) << grabs()[0];
  EXPECT_NE(grabs()[0].find(" -y -an -vframes 1 -f mjpeg "), std::string::npos) << grabs()[0];
  EXPECT_DOUBLE_EQ(ui(window).Picture2->logicalHeight(), 180);  // the 320 x 240 frame
}

TEST_F(StandInTools, NewVideoWithNoFrameAnywhereShowsBlackNotThePreviousFrame) {
  const fs::path colourful = roadtest::testsrcVideo(videos() / "colourful.mp4", 320, 180, 4);
  const fs::path portrait = roadtest::testsrcVideo(videos() / "portrait.mp4", 180, 320, 2);
  RoadWindow& w = *window;
  w.select(colourful);
  ASSERT_LT(roadtest::blackShare(ui(w).Picture2->drawnImage()), 0.5);
  // From now on the grab tool finds no picture at any second.
  writeTool(kxtest::Tool::Grab, "echo \"$*\" >> '" + grabLog.string() + "'\nexit 1\n");

  w.select(portrait);
  EXPECT_TRUE(w.fixture().messages.messages.empty());
  // Black at the size the portrait video's frame would have been fitted to.
  EXPECT_DOUBLE_EQ(ui(w).Picture2->logicalWidth(), 112.5);
  EXPECT_DOUBLE_EQ(ui(w).Picture2->logicalHeight(), 200);
  EXPECT_EQ(ui(w).Picture2->drawnImage().size(), ui(w).Picture2->size());
  EXPECT_GT(roadtest::blackShare(ui(w).Picture2->drawnImage()), 0.99);
  EXPECT_GT(roadtest::blackShare(ui(w).Picture3->drawnImage()), 0.99);
  EXPECT_FALSE(ui(w).txturl->text().isEmpty()) << "the video can still be sized and converted";
  EXPECT_FALSE(fs::exists(w.frameFile())) << "the previous video's frame file is gone";
  const std::vector<std::string> tried = grabs();
  ASSERT_EQ(tried.size(), 2u);
  EXPECT_NE(tried[0].find("-ss 1 -i "), std::string::npos) << tried[0];
  EXPECT_NE(tried[1].find("-ss 0 -i "), std::string::npos) << tried[1];

  // The sliders scale the black preview like any other.
  ui(w).wslide->setValue(100);
  drive(w).wslide_Click();
  EXPECT_DOUBLE_EQ(ui(w).Picture2->logicalWidth(), 113 * 1.5) << "from the base preview's 113 drawn pixels";
  EXPECT_GT(roadtest::blackShare(ui(w).Picture2->drawnImage()), 0.99);
}

TEST_F(StandInTools, DurationThatIsNoNumberEndsTheProbesReading) {
  writeTool(kxtest::Tool::Probe,
            "printf '  Duration: N/A, start: 0.000000\\n"
            "    Stream #0.0: Video: h264, yuv420p, 320x240, 25 tbr\\n'\n");
  writeGrabTool("");
  window->select(videos() / "frame.jpg");
  EXPECT_EQ(ui(window).Label8->text(), QStringLiteral("Video Duration: N/A, start:"));
  EXPECT_EQ(ui(window).Label5->text(), QStringLiteral("0:00.01"));
  EXPECT_EQ(ui(window).Label4->text(), QStringLiteral("Original Video Resolution:"));
  EXPECT_FALSE(state(*window).flagvsize);
  EXPECT_TRUE(grabs().empty());
  EXPECT_EQ(window->fixture().messages.messages, std::vector<QString>{kSelectValid});
  EXPECT_TRUE(ui(window).txturl->text().isEmpty());
}

TEST_F(StandInTools, ProbeOutputAfterAnUnreadableDurationIsNotRead) {
  // The size arrives in a later chunk, after the reading has been stopped.
  writeTool(kxtest::Tool::Probe,
            "printf '  Duration: N/A, start: 0.000000\\n'\n"
            "sleep 0.3\n"
            "printf '  Duration: 00:00:04.00, start: 0.000000\\n"
            "    Stream #0.0: Video: h264, yuv420p, 320x240, 25 tbr\\n'\n");
  writeGrabTool("");
  window->select(videos() / "frame.jpg");
  EXPECT_EQ(ui(window).Label8->text(), QStringLiteral("Video Duration: N/A, start:"));
  EXPECT_EQ(ui(window).Label4->text(), QStringLiteral("Original Video Resolution:"));
  EXPECT_TRUE(grabs().empty());
  EXPECT_EQ(window->fixture().messages.messages, std::vector<QString>{kSelectValid});
}

TEST_F(StandInTools, MissingProbeToolIsToldAndNothingIsGrabbed) {
  fs::remove(kxtest::toolPath(window->appFolder(), kxtest::Tool::Probe));
  writeGrabTool("");
  window->select(videos() / "frame.jpg");
  EXPECT_EQ(window->fixture().messages.messages,
            std::vector<QString>{
                QStringLiteral("The video could not be examined: the probe tool could not be started.")});
  EXPECT_TRUE(ui(window).txturl->text().isEmpty());
  EXPECT_TRUE(grabs().empty());
}

}  // namespace
