// SPDX-License-Identifier: GPL-3.0-or-later
// The time bar on the window with the real media tool: the frame at the bar's
// second, at the size the sliders chose; nothing before a frame is loaded;
// moves that arrive while a grab waits.

#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/picture_box.h"
#include "process/console_capture.h"
#include "road_support.h"
#include "test_support.h"

namespace {

using kxtest::ui;
using kxtest::drive;
using kxtest::state;
using roadtest::RoadWindow;
namespace fs = std::filesystem;

const QColor kGreen(0, 128, 0), kBlue(0, 0, 255), kYellow(255, 255, 0);

class RoadPreviewTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(roadtest::mediaToolBuilt()) << "the build lays the media tool out in " << kxtest::appDir();
    // One plain colour per second: the frame at second s has colour s.
    video = roadtest::colourVideo(fs::path(std::getenv("KX_TEST_TMP")) / "videos" / "colours.mp4",
                                  320, 180, {"red", "green", "blue", "yellow", "red"});
  }
  static void moveTimeBar(RoadWindow& w, int second) {
    ui(w).tslide->setValue(second);
    drive(w).tslide_Click();
  }
  fs::path video;
};

TEST_F(RoadPreviewTest, TimeBarShowsItsSecondsFrameAtTheSliderChosenSize) {
  RoadWindow w("preview_time_bar");
  w.select(video);
  ASSERT_EQ(ui(w).tslide->maximum(), 5);
  EXPECT_GT(roadtest::colourShare(ui(w).Picture2->drawnImage(), kGreen), 0.9) << "second 1";

  ui(w).wslide->setValue(100);
  drive(w).wslide_Click();
  ASSERT_DOUBLE_EQ(ui(w).Picture2->logicalWidth(), 360);

  moveTimeBar(w, 2);
  EXPECT_EQ(ui(w).Label5->text(), QStringLiteral("0:00.02"));
  EXPECT_DOUBLE_EQ(ui(w).Picture2->logicalWidth(), 360) << "the slider-chosen size stays";
  EXPECT_DOUBLE_EQ(ui(w).Picture2->logicalHeight(), 135);
  EXPECT_EQ(ui(w).Picture2->drawnImage().size(), QSize(360, 135));
  EXPECT_GT(roadtest::colourShare(ui(w).Picture2->drawnImage(), kBlue), 0.9);
  // The base preview takes the new frame at its own, fitted size.
  EXPECT_EQ(ui(w).Picture3->drawnImage().size(), QSize(240, 135));
  EXPECT_GT(roadtest::colourShare(ui(w).Picture3->drawnImage(), kBlue), 0.9);
  EXPECT_FALSE(state(w).tslidech);

  // A slider move after it redraws the new frame from the base preview.
  ui(w).hslide->setValue(0);
  drive(w).hslide_Click();
  EXPECT_EQ(ui(w).Picture2->drawnImage().size(), QSize(360, 68));  // 67.5 shown as 68 pixels
  EXPECT_GT(roadtest::colourShare(ui(w).Picture2->drawnImage(), kBlue), 0.9);
}

TEST_F(RoadPreviewTest, TimeBarBeforeAnyFrameDoesNothing) {
  RoadWindow w("preview_no_frame");
  moveTimeBar(w, 7);
  EXPECT_EQ(ui(w).Label5->text(), QStringLiteral("00:00:00"));
  EXPECT_FALSE(state(w).tslidech);
  EXPECT_FALSE(fs::exists(w.frameFile()));
  EXPECT_TRUE(ui(w).Picture2->drawnImage().isNull());
}

TEST_F(RoadPreviewTest, MovesDuringAGrabEndOnTheBarsLastPosition) {
  RoadWindow w("preview_moves_during_grab");
  w.select(video);
  ui(w).wslide->setValue(100);
  drive(w).wslide_Click();
  // Two more moves arrive while the grab for second 2 waits for its tool.
  QTimer::singleShot(0, &w.form(), [&w] { moveTimeBar(w, 4); });
  QTimer::singleShot(0, &w.form(), [&w] { moveTimeBar(w, 3); });
  moveTimeBar(w, 2);
  EXPECT_EQ(ui(w).Label5->text(), QStringLiteral("0:00.03"));
  EXPECT_GT(roadtest::colourShare(ui(w).Picture2->drawnImage(), kYellow), 0.9)
      << "the preview shows the frame of the bar's last position";
  EXPECT_DOUBLE_EQ(ui(w).Picture2->logicalWidth(), 360) << "the slider-chosen size stays";
  EXPECT_GT(roadtest::colourShare(ui(w).Picture3->drawnImage(), kYellow), 0.9);
}

TEST_F(RoadPreviewTest, ANewVideoIsFittedAfreshAfterTheSlidersEnlargedThePreview) {
  const fs::path portrait = roadtest::colourVideo(
      fs::path(std::getenv("KX_TEST_TMP")) / "videos" / "portrait.mp4", 180, 320, {"red", "blue"});
  RoadWindow w("preview_new_video");
  w.select(video);
  ui(w).wslide->setValue(100);
  drive(w).wslide_Click();
  ui(w).hslide->setValue(100);
  drive(w).hslide_Click();
  moveTimeBar(w, 3);
  ASSERT_DOUBLE_EQ(ui(w).Picture2->logicalHeight(), 202);  // 202.5, halves to even

  w.select(portrait);
  EXPECT_DOUBLE_EQ(ui(w).Picture2->logicalWidth(), 112.5);
  EXPECT_DOUBLE_EQ(ui(w).Picture2->logicalHeight(), 200);
  EXPECT_GT(roadtest::colourShare(ui(w).Picture2->drawnImage(), kBlue), 0.9);
  EXPECT_EQ(ui(w).wslide->value(), 50);
  EXPECT_EQ(ui(w).tslide->value(), 1);
}

TEST_F(RoadPreviewTest, VideoSelectedWhileAGrabWaitsIsProbedAndFitted) {
  const fs::path portrait = roadtest::colourVideo(
      fs::path(std::getenv("KX_TEST_TMP")) / "videos" / "portrait.mp4", 180, 320, {"red", "blue"});
  RoadWindow w("preview_select_during_grab");
  w.select(video);
  // The new selection runs inside the time-bar grab's wait: its probe output
  // must still be read although a grab is further up the stack.
  QTimer::singleShot(0, &w.form(), [&w, &portrait] { w.select(portrait); });
  moveTimeBar(w, 3);
  EXPECT_EQ(ui(w).Label4->text(), QStringLiteral("Original Video Resolution: 180 x 320"));
  EXPECT_EQ(ui(w).tslide->maximum(), 2);
  EXPECT_TRUE(state(w).flagvsize);
  EXPECT_FALSE(state(w).tslidech);
  EXPECT_DOUBLE_EQ(ui(w).Picture2->logicalWidth(), 112.5);
  EXPECT_DOUBLE_EQ(ui(w).Picture2->logicalHeight(), 200);
  EXPECT_GT(roadtest::colourShare(ui(w).Picture2->drawnImage(), kBlue), 0.9) << "its frame at second 1";
  EXPECT_TRUE(w.fixture().messages.messages.empty());
}

TEST_F(RoadPreviewTest, VideoSelectedWhileTheFirstFrameIsGrabbedIsTheOneShown) {
  const fs::path portrait = roadtest::colourVideo(
      fs::path(std::getenv("KX_TEST_TMP")) / "videos" / "portrait.mp4", 180, 320, {"red", "blue"});
  RoadWindow w("preview_select_during_first_grab");
  // Selects the portrait video as soon as the first video's frame grab runs.
  QTimer watch;
  watch.setInterval(1);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!state(w).conApp || state(w).conApp->CommandLine().find("vv-ffmpeg.exe") == std::string::npos) return;
    watch.stop();
    w.select(portrait);
  });
  watch.start();
  w.select(video);
  ASSERT_FALSE(watch.isActive()) << "the first frame's grab was not seen";
  EXPECT_EQ(ui(w).Label4->text(), QStringLiteral("Original Video Resolution: 180 x 320"));
  EXPECT_DOUBLE_EQ(ui(w).Picture2->logicalWidth(), 112.5);
  EXPECT_DOUBLE_EQ(ui(w).Picture2->logicalHeight(), 200);
  EXPECT_GT(roadtest::colourShare(ui(w).Picture2->drawnImage(), kBlue), 0.9);
  EXPECT_EQ(ui(w).Picture3->drawnImage(), ui(w).Picture2->drawnImage());
}

TEST_F(RoadPreviewTest, UnloadableFrameFileKeepsWhatTheSurfacesShowed) {
  RoadWindow w("preview_bad_frame");
  w.select(video);
  const QImage before = ui(w).Picture2->drawnImage();
  // The grab tool can no longer write the frame file: the file is a folder.
  fs::remove(w.frameFile());
  fs::create_directory(w.frameFile());
  moveTimeBar(w, 3);
  EXPECT_EQ(ui(w).Picture2->drawnImage(), before);
  EXPECT_FALSE(state(w).tslidech);
  EXPECT_TRUE(w.fixture().messages.messages.empty());
}

}  // namespace
