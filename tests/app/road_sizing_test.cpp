// SPDX-License-Identifier: GPL-3.0-or-later
// The size sliders and the typed size on the window, over a probed 1280 x 720
// video whose first frame is fitted as 240 x 135.

#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <gtest/gtest.h>

#include "app/picture_box.h"
#include "road_support.h"
#include "test_support.h"

namespace {

using kxtest::ui;
using kxtest::drive;
using roadtest::RoadWindow;
namespace fs = std::filesystem;

// Warning expected from the Preview button when a typed width or height falls outside half to
// double of the probed 1280 x 720. The rows below show both ends pass (640, 2560, 360, 1440),
// while 639 and 1441 each warn.
const QString kKeepWithin =
    QStringLiteral("Please keep these value within the double or the half of the original size");

// Each test gets a fresh window over its own application folder, named after the test, with the
// 1280 x 720 two-second video already selected.
class RoadSizingTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(roadtest::mediaToolBuilt()) << "the build lays the media tool out in " << kxtest::appDir();
    // Every test writes to the same hd.mp4 path under KX_TEST_TMP.
    const fs::path video =
        roadtest::testsrcVideo(fs::path(std::getenv("KX_TEST_TMP")) / "videos" / "hd.mp4", 1280, 720, 2);
    w = std::make_unique<RoadWindow>(testing::UnitTest::GetInstance()->current_test_info()->name());
    w->select(video);
    // The expected numbers in every test below derive from these starting values: the width box
    // holds the probed width and the base preview is fitted to 240 x 135, the same 16:9 shape as
    // 1280 x 720.
    ASSERT_EQ(ui(form()).textresw->text(), QStringLiteral("1280"));
    ASSERT_DOUBLE_EQ(ui(form()).Picture3->logicalWidth(), 240);
    ASSERT_DOUBLE_EQ(ui(form()).Picture3->logicalHeight(), 135);
  }
  kx::Form1& form() { return w->form(); }
  std::vector<QString>& messages() { return w->fixture().messages.messages; }
  // Sets the slider, then runs its click handler through drive, so the step goes through the
  // handler a click would reach.
  void slideWidth(int v) {
    ui(form()).wslide->setValue(v);
    drive(form()).wslide_Click();
  }
  void slideHeight(int v) {
    ui(form()).hslide->setValue(v);
    drive(form()).hslide_Click();
  }
  // Fills both size boxes, then runs the Preview button's handler, which reads both boxes
  // together.
  void typeAndPreview(const QString& width, const QString& height) {
    ui(form()).textresw->setText(width);
    ui(form()).textresh->setText(height);
    drive(form()).handresbt_Click();
  }
  std::unique_ptr<RoadWindow> w;
};

TEST_F(RoadSizingTest, WidthSliderWritesTheWidthAndScalesThePreviewWidthOnly) {
  const struct {
    int value;
    const char* width;
    double previewWidth;
  } rows[] = {{0, "640", 120}, {25, "960", 180}, {50, "1280", 240}, {75, "1600", 300}, {100, "1920", 360}};
  for (const auto& row : rows) {
    slideWidth(row.value);
    EXPECT_EQ(ui(form()).textresw->text(), QString::fromLatin1(row.width)) << row.value;
    EXPECT_DOUBLE_EQ(ui(form()).Picture2->logicalWidth(), row.previewWidth) << row.value;
    EXPECT_EQ(ui(form()).Picture2->drawnImage().width(), static_cast<int>(row.previewWidth)) << row.value;
    EXPECT_EQ(ui(form()).textresh->text(), QStringLiteral("720")) << row.value;
    EXPECT_DOUBLE_EQ(ui(form()).Picture2->logicalHeight(), 135) << row.value;
  }
  // The height slider is never touched here and stays at its middle, 50, which is factor 1.
  EXPECT_EQ(ui(form()).hslide->value(), 50);
  // A mostly non-black image shows the preview was redrawn from picture content rather than left
  // blank.
  EXPECT_LT(roadtest::blackShare(ui(form()).Picture2->drawnImage()), 0.5);
}

// The same factor rule applies to height. Value 1 gives 0.51 and value 100 gives 1.5, while the
// width box and preview width keep their original values.
TEST_F(RoadSizingTest, HeightSliderWritesTheHeightAndScalesThePreviewHeightOnly) {
  slideHeight(1);
  EXPECT_EQ(ui(form()).textresh->text(), QStringLiteral("367"));  // 720 x 0.51 = 367.2
  EXPECT_DOUBLE_EQ(ui(form()).Picture2->logicalHeight(), 135 * 0.51);
  EXPECT_EQ(ui(form()).textresw->text(), QStringLiteral("1280"));
  EXPECT_DOUBLE_EQ(ui(form()).Picture2->logicalWidth(), 240);
  slideHeight(100);
  EXPECT_EQ(ui(form()).textresh->text(), QStringLiteral("1080"));
  EXPECT_EQ(ui(form()).Picture2->drawnImage().size(), QSize(240, 203));  // 202.5 drawn as 203 pixels
}

// The frame file is deleted first. Both redraws must then come from the base preview held in
// memory: 240 x 1.5 = 360 and 135 x 0.5 = 67.5, which is drawn as 68.
TEST_F(RoadSizingTest, SliderRedrawsFromTheBasePreviewWithoutReadingTheFrameFile) {
  fs::remove(w->frameFile());
  slideWidth(100);
  slideHeight(0);
  EXPECT_EQ(ui(form()).Picture2->drawnImage().size(), QSize(360, 68));
  EXPECT_LT(roadtest::blackShare(ui(form()).Picture2->drawnImage()), 0.5);
  EXPECT_FALSE(fs::exists(w->frameFile()));
}

// With the video box cleared there is no frame. The slider still writes 640 into the box, but the
// preview keeps its size and image. Preview also raises no warning, even for an out-of-range 10 x
// 10.
TEST_F(RoadSizingTest, WithoutALoadedFrameSlidersOnlyWriteTheBoxes) {
  ui(form()).txturl->clear();  // as an unreadable video leaves it
  const QImage before = ui(form()).Picture2->drawnImage();
  slideWidth(0);
  EXPECT_EQ(ui(form()).textresw->text(), QStringLiteral("640"));
  EXPECT_DOUBLE_EQ(ui(form()).Picture2->logicalWidth(), 240);
  EXPECT_EQ(ui(form()).Picture2->drawnImage(), before);
  typeAndPreview(QStringLiteral("10"), QStringLiteral("10"));
  EXPECT_TRUE(messages().empty()) << "Preview does nothing without a frame";
}

// The typed size becomes a scale of the original, rounded to the nearest 1/50. For example, 960 /
// 1280 = 37.5 / 50 becomes 38 / 50. In the last row, 100 / 1280 gives 3.9, so 4, and 5000 / 720
// gives 347.2, so 347. The scale is not clamped to the limits.
TEST_F(RoadSizingTest, TypedSizeIsCheckedAgainstHalfAndDoubleAndPreviewedInFiftieths) {
  const struct {
    const char* name;
    const char* width;
    const char* height;
    bool warned;
    double previewWidth, previewHeight;
  } rows[] = {
      {"both lower limits pass", "640", "360", false, 120, 67.5},
      {"both upper limits pass", "2560", "1440", false, 480, 270},
      {"three quarters moves in steps of 1/50", "960", "540", false, 240 * 38 / 50.0, 135 * 38 / 50.0},
      {"width one below half warns and still previews", "639", "720", true, 120, 135},
      {"height one above double warns", "1280", "1441", true, 240, 270},
      {"both out warns once", "100", "5000", true, 240 * 4 / 50.0, 135 * 347 / 50.0},
  };
  for (const auto& row : rows) {
    messages().clear();
    typeAndPreview(QString::fromLatin1(row.width), QString::fromLatin1(row.height));
    // Exactly one warning is expected even when both fields are out of range.
    EXPECT_EQ(messages(), row.warned ? std::vector<QString>{kKeepWithin} : std::vector<QString>{})
        << row.name;
    EXPECT_DOUBLE_EQ(ui(form()).Picture2->logicalWidth(), row.previewWidth) << row.name;
    EXPECT_DOUBLE_EQ(ui(form()).Picture2->logicalHeight(), row.previewHeight) << row.name;
    EXPECT_EQ(ui(form()).textresw->text(), QString::fromLatin1(row.width)) << "typed numbers stay";
    // Preview leaves the width slider at its middle, 50.
    EXPECT_EQ(ui(form()).wslide->value(), 50) << row.name;
  }
}

// The typed size is scaled against 1280 x 720, not against the size the sliders last set. Each row
// first moves the sliders away from the middle to show they have no effect.
TEST_F(RoadSizingTest, TypedSizeIsPreviewedAgainstTheOriginalWhereverTheSlidersStand) {
  const struct {
    const char* name;
    int widthSlider, heightSlider;
    const char* width;
    const char* height;
    double previewWidth, previewHeight;
  } rows[] = {
      {"original size after widening gives the fitted preview", 100, 50, "1280", "720", 240, 135},
      {"original size after narrowing and heightening", 0, 100, "1280", "720", 240, 135},
      {"half with both sliders up", 100, 100, "640", "360", 120, 67.5},
      {"double with both sliders down", 0, 0, "2560", "1440", 480, 270},
  };
  for (const auto& row : rows) {
    slideWidth(row.widthSlider);
    slideHeight(row.heightSlider);
    typeAndPreview(QString::fromLatin1(row.width), QString::fromLatin1(row.height));
    EXPECT_TRUE(messages().empty()) << row.name;
    EXPECT_DOUBLE_EQ(ui(form()).Picture2->logicalWidth(), row.previewWidth) << row.name;
    EXPECT_DOUBLE_EQ(ui(form()).Picture2->logicalHeight(), row.previewHeight) << row.name;
    // The drawn image must fill the picture box exactly at the new size.
    EXPECT_EQ(ui(form()).Picture2->drawnImage().size(), ui(form()).Picture2->size()) << row.name;
    EXPECT_LT(roadtest::blackShare(ui(form()).Picture2->drawnImage()), 0.5) << row.name;
    // The typed numbers and the sliders stay as they are.
    EXPECT_EQ(ui(form()).textresw->text(), QString::fromLatin1(row.width)) << row.name;
    EXPECT_EQ(ui(form()).textresh->text(), QString::fromLatin1(row.height)) << row.name;
    EXPECT_EQ(ui(form()).wslide->value(), row.widthSlider) << row.name;
    EXPECT_EQ(ui(form()).hslide->value(), row.heightSlider) << row.name;
  }
}

// Each field is checked on its own: it must be a whole number from 1 to 32767 after rounding, so
// 0.4 is refused. A refused size changes neither the preview nor the typed text.
TEST_F(RoadSizingTest, TypedTextThatCannotBePreviewedIsRefusedByField) {
  const QString widthRefused = QStringLiteral("The width must be a whole number of pixels from 1 to 32767.");
  const QString heightRefused = QStringLiteral("The height must be a whole number of pixels from 1 to 32767.");
  const struct {
    const char* name;
    const char* width;
    const char* height;
    const QString* message;
  } rows[] = {
      {"empty width", "", "720", &widthRefused},
      {"width not a number", "12a", "720", &widthRefused},
      {"zero width", "0", "720", &widthRefused},
      {"negative width", "-640", "720", &widthRefused},
      {"width beyond 16 bits", "40000", "720", &widthRefused},
      {"empty height", "1280", "", &heightRefused},
      {"height rounding to zero", "1280", "0.4", &heightRefused},
      {"height with blanks inside", "1280", "7 20", &heightRefused},
  };
  // The width slider is moved first, so the shown preview (width 180) differs from the fitted one
  // and any redraw would be detected.
  slideWidth(25);
  const double width = ui(form()).Picture2->logicalWidth();
  const QImage shown = ui(form()).Picture2->drawnImage();
  for (const auto& row : rows) {
    messages().clear();
    typeAndPreview(QString::fromLatin1(row.width), QString::fromLatin1(row.height));
    EXPECT_EQ(messages(), std::vector<QString>{*row.message}) << row.name;
    EXPECT_DOUBLE_EQ(ui(form()).Picture2->logicalWidth(), width) << row.name;
    EXPECT_DOUBLE_EQ(ui(form()).Picture2->logicalHeight(), 135) << row.name;
    EXPECT_EQ(ui(form()).Picture2->drawnImage(), shown) << row.name;
    EXPECT_EQ(ui(form()).textresw->text(), QString::fromLatin1(row.width)) << row.name;
  }
}

}  // namespace
