// SPDX-License-Identifier: GPL-3.0-or-later
// The window as it stands after start-up: every control's name, kind, text,
// place and first state, and the parked controls that must never be seen.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/clickable_image.h"
#include "app/flat_button.h"
#include "app/picture_box.h"
#include "window_fixture.h"

namespace {

using kxtest::ui;
using kxtest::state;
using kxtest::WindowFixture;

// The client area is 698 by 489 pixels, one short of the 700 by 490 background picture each way.
// These two bounds also decide what counts as parked in isParked and where the background test may
// sample.
constexpr int kClientWidth = 698;
constexpr int kClientHeight = 489;

// Each test gets a fresh window over an app folder from makeAppFolder("layout", false). Events are
// drained after show() so that geometry, visibility and the visible regions have settled before
// any test reads them.
class WindowLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<WindowFixture>(kxtest::makeAppFolder("layout", false));
    window->form().show();
    kxtest::drainEvents();
  }
  kx::Form1& form() { return window->form(); }
  // Finds a descendant by object name. EXPECT_NE only records a failure and still returns nullptr,
  // so callers that go on to use the widget follow it with ASSERT_NE.
  QWidget* child(const char* name) {
    QWidget* found = form().findChild<QWidget*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  std::unique_ptr<WindowFixture> window;
};

// Reads the caption a control shows, by kind. For a progress bar it returns format(), the template
// string, not the rendered text, so "0 %" is compared literally. Any other kind gets "<no text>",
// which matches no row's text, so a control of the wrong kind fails its text check instead of
// passing silently.
QString textOf(QWidget* w) {
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
  if (auto* bar = qobject_cast<QProgressBar*>(w)) return bar->format();
  return QStringLiteral("<no text>");
}

TEST_F(WindowLayoutTest, WindowIsFramelessFixedAndTitled) {
  EXPECT_EQ(form().windowTitle(), QStringLiteral("Kestrelix"));
  EXPECT_TRUE(form().windowFlags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(form().windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(form().size(), QSize(kClientWidth, kClientHeight));
  // Equal minimum and maximum sizes are what keep the frameless window from being resized by its
  // edges.
  EXPECT_EQ(form().minimumSize(), form().maximumSize()) << "edges must not resize the window";
  // value(0) yields an empty QSize when the icon has no sizes at all, so a missing icon fails here
  // instead of indexing out of range.
  EXPECT_EQ(form().windowIcon().availableSizes().value(0), QSize(32, 32));
}

// The kind is compared with metaObject()->className(), so it must carry the namespace, as in
// "kx::FlatButton". A null text skips the caption check. The place is the geometry in the form's
// coordinates, and an empty tip means the control must have none.
struct VisibleControl {
  const char* name;
  const char* kind;  // class name
  const char* text;
  QRect place;
  const char* toolTip;
};

// The checkbox, its two labels and the megabytes box share one tip, so hovering anywhere on the
// Fit in row explains it the same way.
constexpr const char* kFitTip = "Keep the converted file within this many megabytes (1 MB = 1,000,000 bytes)";

// Every control the user sees, as the layout places it.
const VisibleControl kVisibleControls[] = {
    {"Image6", "kx::ClickableImage", nullptr, {632, 5, 18, 18}, ""},
    {"Image7", "kx::ClickableImage", nullptr, {664, 5, 18, 18}, ""},
    {"Image2", "kx::ClickableImage", nullptr, {304, 16, 129, 17}, ""},
    {"Command6", "kx::FlatButton", "Select Video", {54, 64, 150, 24}, ""},
    {"Command9", "kx::FlatButton", "Resize", {54, 96, 150, 24}, ""},
    {"stop", "kx::FlatButton", "Stop Conversion", {54, 128, 150, 24}, ""},
    {"Command5", "kx::FlatButton", "Open Conversion Folder", {54, 160, 150, 24}, ""},
    {"pb2", "QProgressBar", "0 %", {30, 200, 209, 17}, ""},
    {"Label7", "QLabel", "", {216, 228, 49, 17}, ""},
    {"Label8", "QLabel", "Video Duration:", {24, 256, 177, 17}, ""},
    {"Label4", "QLabel", "Original Video Resolution:", {24, 280, 201, 25}, ""},
    {"Label9", "QLabel", "Manual Settings", {24, 336, 113, 25}, ""},
    {"Label11", "QLabel", "Height", {24, 368, 49, 17}, ""},
    {"textresh", "QLineEdit", "", {80, 368, 65, 22}, ""},
    {"Label10", "QLabel", "Width", {24, 400, 49, 25}, ""},
    {"textresw", "QLineEdit", "", {80, 400, 65, 22}, ""},
    {"handresbt", "kx::FlatButton", "Preview", {160, 376, 81, 25}, "Preview and Apply"},
    {"fitIn", "QCheckBox", "", {150, 406, 17, 17}, kFitTip},
    {"fitLabel", "QLabel", "Fit in", {168, 406, 32, 17}, kFitTip},
    {"fitMegabytes", "QLineEdit", "25", {200, 404, 32, 22}, kFitTip},
    {"fitUnit", "QLabel", "MB", {234, 406, 20, 17}, kFitTip},
    {"wslide", "QSlider", nullptr, {326, 56, 336, 16}, "Horizontal shrinking/enlarging slider"},
    {"hslide", "QSlider", nullptr, {298, 82, 16, 257}, "Vertical shrinking/enlarging slider"},
    {"Picture2", "kx::PictureBox", nullptr, {326, 82, 240, 200},
     "Preview Area: shows a preview in-scale image of the actual video"},
    {"tslide", "QSlider", nullptr, {298, 376, 321, 22},
     "Time bar: move to select a different video time"},
    {"Label5", "QLabel", "00:00:00", {624, 384, 57, 17}, ""},
    {"Check1", "QCheckBox", "", {336, 432, 17, 17}, ""},
    {"Label12", "QLabel", "Enhance Audio  (recommended)", {368, 432, 209, 17}, ""},
    {"Check2", "QCheckBox", "", {336, 456, 17, 17}, ""},
    {"Label13", "QLabel", "Force Windows Media compatibility", {368, 456, 249, 17}, ""},
    {"Shape1", "kx::PanelFrame", nullptr, {16, 240, 241, 73}, ""},
    {"Shape2", "kx::PanelFrame", nullptr, {16, 328, 241, 105}, ""},
    {"Shape3", "kx::PanelFrame", nullptr, {16, 48, 241, 177}, ""},
    {"Shape4", "kx::PanelFrame", nullptr, {288, 48, 401, 361}, ""},
    {"Shape5", "kx::PanelFrame", nullptr, {288, 424, 401, 57}, ""},
};

// A non-empty visibleRegion means some part of the control is neither clipped by the form nor
// covered by a sibling. isVisible alone would also pass for a control drawn under another one.
TEST_F(WindowLayoutTest, VisibleControlsHaveTheirKindTextPlaceAndTip) {
  for (const VisibleControl& row : kVisibleControls) {
    SCOPED_TRACE(row.name);
    QWidget* w = child(row.name);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->metaObject()->className(), row.kind);
    if (row.text) {
      EXPECT_EQ(textOf(w), QString::fromUtf8(row.text));
    }
    EXPECT_EQ(w->geometry(), row.place);
    EXPECT_EQ(w->toolTip(), QString::fromUtf8(row.toolTip));
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->visibleRegion().isEmpty()) << "the user can see it";
  }
}

// This is the state before any video is chosen: empty size boxes, sliders at their start values,
// both options ticked, no conversion flags set, and every command button shown and enabled.
TEST_F(WindowLayoutTest, StartStateWithNoVideoChosen) {
  EXPECT_EQ(ui(form()).pb2->value(), 0);
  EXPECT_EQ(ui(form()).pb2->format(), QStringLiteral("0 %"));
  EXPECT_TRUE(ui(form()).pb2->isTextVisible());
  EXPECT_EQ(ui(form()).Label8->text(), QStringLiteral("Video Duration:"));
  EXPECT_EQ(ui(form()).Label4->text(), QStringLiteral("Original Video Resolution:"));
  EXPECT_TRUE(ui(form()).textresw->text().isEmpty());
  EXPECT_TRUE(ui(form()).textresh->text().isEmpty());
  // The preview relies on its black window colour and has no drawn image of its own.
  EXPECT_EQ(ui(form()).Picture2->palette().color(QPalette::Window), QColor(Qt::black));
  EXPECT_TRUE(ui(form()).Picture2->drawnImage().isNull()) << "the preview shows nothing but black";
  EXPECT_EQ(ui(form()).wslide->orientation(), Qt::Horizontal);
  EXPECT_EQ(ui(form()).hslide->orientation(), Qt::Vertical);
  EXPECT_EQ(ui(form()).wslide->value(), 50);
  EXPECT_EQ(ui(form()).hslide->value(), 50);
  EXPECT_EQ(ui(form()).tslide->value(), 1);
  EXPECT_EQ(ui(form()).wslide->minimum(), 0);
  EXPECT_EQ(ui(form()).wslide->maximum(), 100);
  EXPECT_EQ(ui(form()).hslide->minimum(), 0);
  EXPECT_EQ(ui(form()).hslide->maximum(), 100);
  EXPECT_EQ(ui(form()).tslide->minimum(), 1);
  EXPECT_EQ(ui(form()).tslide->maximum(), 100);
  EXPECT_EQ(ui(form()).Label5->text(), QStringLiteral("00:00:00"));
  EXPECT_TRUE(ui(form()).Check1->isChecked());
  EXPECT_TRUE(ui(form()).Check2->isChecked());
  for (auto* button : {ui(form()).Command6, ui(form()).Command9, ui(form()).stop, ui(form()).Command5}) {
    EXPECT_TRUE(button->isVisible()) << button->objectName().toStdString();
    EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
  }
  EXPECT_FALSE(state(form()).flagvsize);
  EXPECT_FALSE(state(form()).flvyes);
  EXPECT_FALSE(state(form()).dashon);
  EXPECT_FALSE(state(form()).xon);
  EXPECT_TRUE(ui(form()).txturl->text().isEmpty());
  EXPECT_TRUE(ui(form()).textvid->text().isEmpty());
  EXPECT_TRUE(ui(form()).vidtitle->text().isEmpty());
  EXPECT_TRUE(ui(form()).vidresw->text().isEmpty());
  EXPECT_TRUE(ui(form()).vidresh->text().isEmpty());
  EXPECT_NE(state(form()).conApp, nullptr);
}

TEST_F(WindowLayoutTest, ColoursAndFontsOfTheLook) {
  EXPECT_EQ(form().palette().color(QPalette::Window), QColor(128, 128, 128))
      << "start-up replaces the design back colour";
  EXPECT_EQ(ui(form()).tslide->palette().color(QPalette::Window), QColor(100, 100, 100));
  EXPECT_TRUE(ui(form()).tslide->autoFillBackground());
  EXPECT_EQ(ui(form()).Label5->palette().color(QPalette::WindowText), QColor(255, 255, 0));
  for (QLabel* label : {ui(form()).Label4, ui(form()).Label8, ui(form()).Label9, ui(form()).Label10,
                        ui(form()).Label11, ui(form()).Label12, ui(form()).Label13}) {
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(128, 255, 255))
        << label->objectName().toStdString();
    EXPECT_FALSE(label->autoFillBackground()) << "labels are transparent";
  }
  EXPECT_EQ(ui(form()).Label9->font().pointSizeF(), 9.75);
  EXPECT_TRUE(ui(form()).Label9->font().bold());
  EXPECT_EQ(ui(form()).Label12->font().pointSizeF(), 9.0);
  EXPECT_EQ(ui(form()).Check1->palette().color(QPalette::Window), QColor(50, 50, 50));
  EXPECT_EQ(ui(form()).Check2->palette().color(QPalette::WindowText), QColor(64, 64, 64));
  EXPECT_EQ(ui(form()).Command6->font().family(), QStringLiteral("Tahoma"));
  EXPECT_TRUE(ui(form()).Command6->font().bold());
  EXPECT_EQ(ui(form()).Command6->faceColor(), QColor(32, 103, 208));
  // cmdCancel and Command8 are parked, but their face colours are still set at start-up.
  EXPECT_EQ(ui(form()).cmdCancel->faceColor(), QColor(0, 128, 128));
  EXPECT_EQ(ui(form()).Command8->faceColor(), QColor(192, 192, 192));
  EXPECT_EQ(ui(form()).Shape[3]->palette().color(QPalette::WindowText), QColor(128, 128, 128));
}

TEST_F(WindowLayoutTest, ArtworkHasItsSizes) {
  const auto size = [](const QPixmap& p) { return p.size(); };
  EXPECT_EQ(size(ui(form()).Image6->picture()), QSize(18, 18));
  EXPECT_EQ(size(ui(form()).Image7->picture()), QSize(18, 18));
  for (auto* holder : {ui(form()).imdashoff, ui(form()).imdashon, ui(form()).imxoff, ui(form()).imxon})
    EXPECT_EQ(size(holder->picture()), QSize(18, 18)) << holder->objectName().toStdString();
  // The title-bar pictures start with the "off" artwork. The "on" artwork must differ, or swapping
  // to it would change nothing on screen.
  EXPECT_EQ(ui(form()).Image6->picture().toImage(), ui(form()).imdashoff->picture().toImage());
  EXPECT_EQ(ui(form()).Image7->picture().toImage(), ui(form()).imxoff->picture().toImage());
  EXPECT_NE(ui(form()).imxon->picture().toImage(), ui(form()).imxoff->picture().toImage());
  EXPECT_NE(ui(form()).imdashon->picture().toImage(), ui(form()).imdashoff->picture().toImage());
  EXPECT_TRUE(ui(form()).Image2->picture().isNull()) << "a transparent hot area";
  EXPECT_EQ(ui(form()).Image2->cursor().shape(), Qt::WhatsThisCursor);
  EXPECT_EQ(size(ui(form()).log->picture()), QSize(147, 21));
  EXPECT_EQ(ui(form()).pb[0]->drawnImage().size(), QSize(25, 24));
  EXPECT_EQ(ui(form()).pb[1]->drawnImage().size(), QSize(25, 24));
  // pbox shows the same image as pb[1], and pb[0] differs from it.
  EXPECT_EQ(ui(form()).pbox->drawnImage(), ui(form()).pb[1]->drawnImage());
  EXPECT_NE(ui(form()).pb[0]->drawnImage(), ui(form()).pb[1]->drawnImage());
  // At 700 by 490, the background is larger than the client area, so drawing it at the origin
  // covers every sampled point.
  EXPECT_EQ(QPixmap(QStringLiteral(":/kestrelix/background.png")).size(), QSize(700, 490));
  EXPECT_EQ(QPixmap(QStringLiteral(":/kestrelix/pb2_bar.png")).size(), QSize(400, 20));
  EXPECT_EQ(QPixmap(QStringLiteral(":/kestrelix/pb1_bar.png")).size(), QSize(483, 27));
}

// Wherever no control lies over it, the window shows its background picture
// over the window colour, pixel for pixel.
TEST_F(WindowLayoutTest, BackgroundPictureIsPaintedWhereNoControlLies) {
  // Both images use RGB32, so an alpha channel in the grab cannot make equal colours compare
  // unequal.
  const QImage shown = form().grab().toImage().convertToFormat(QImage::Format_RGB32);
  QImage expected(shown.size(), QImage::Format_RGB32);
  // The window colour is filled first so that transparent pixels of the picture show it, as they
  // do on screen.
  expected.fill(form().palette().color(QPalette::Window));
  {
    QPainter painter(&expected);
    painter.drawImage(0, 0, QImage(QStringLiteral(":/kestrelix/background.png")));
  }
  // The grid starts at 3 and steps 31 across and 29 down. That gives 23 columns (x = 3 … 685) and
  // 17 rows (y = 3 … 467), 391 points, and those under a child are skipped.
  int compared = 0, differentFromPlainColour = 0;
  const QRgb plain = form().palette().color(QPalette::Window).rgb();
  for (int y = 3; y < kClientHeight; y += 29)
    for (int x = 3; x < kClientWidth; x += 31) {
      if (form().childAt(x, y)) continue;
      ++compared;
      if (expected.pixel(x, y) != plain) ++differentFromPlainColour;
      // Colours are compared by name (#rrggbb), which ignores alpha and prints readably on
      // failure.
      EXPECT_EQ(QColor(shown.pixel(x, y)).name(), QColor(expected.pixel(x, y)).name()) << "at " << x << "," << y;
    }
  // Two guards keep the test meaningful. Enough points must be bare, and at least one must differ
  // from the plain window colour, otherwise a window that never painted the picture would still
  // pass.
  ASSERT_GT(compared, 20) << "too few bare points to say anything";
  ASSERT_GT(differentFromPlainColour, 0) << "the picture does not differ from the plain colour at these points";
}

// A null text skips the caption check. hiddenAtStart is compared with isHidden(), which is true
// only for explicitly hidden controls. Parked controls that are not hidden must stay out of sight
// by position alone.
struct ParkedControl {
  const char* name;
  const char* text;  // nullptr: no text to check
  bool hiddenAtStart;
};

const ParkedControl kParkedControls[] = {
    {"imdashoff", nullptr, false}, {"imdashon", nullptr, false},
    {"imxoff", nullptr, false},    {"imxon", nullptr, false},
    {"txturl", "", true},          {"textvid", "", false},
    {"vidtitle", "", false},       {"vidresw", "", true},
    {"vidresh", "", true},         {"SB2", "", true},
    {"Picture1", nullptr, true},   {"Picture3", nullptr, true},
    {"Image1b", nullptr, false},   {"pbox", nullptr, false},
    {"File1", nullptr, false},     {"Dir1", nullptr, false},
    {"Text1", "Text1", false},     {"Command7", "Command7", false},
    {"Label1", "Progress: 0%", false}, {"Label2", "Video File Path:", false},
    {"Label3", "Selected Video:", false}, {"Label6", "Label6", false},
    {"Image1a", nullptr, false},   {"log", nullptr, false},
    {"Command2", "File select", false}, {"Command3", "Computer ", false},
    {"Command4", "Mobile", false}, {"Combo1", nullptr, true},
    {"Combo2", nullptr, true},     {"chkComputer", "Activate conversion", true},
    {"chkMobile", "Activate conversion", true}, {"Command1", "Video Download", false},
    {"cmdCancel", "Cancel", false}, {"pb1", "0 %", false},
    {"Command8", "Save Image Settings", false}, {"Line2", nullptr, false},
};

// Only the top-left corner in the parent's coordinates is tested. A control at x = 698 is parked,
// one at x = 697 is not, however far it reaches past the edge.
bool isParked(const QWidget* w) { return w->x() >= kClientWidth || w->y() >= kClientHeight; }

// Every parked control must exist, sit outside the client area, keep its caption and hidden flag,
// and show nothing.
TEST_F(WindowLayoutTest, ParkedControlsExistWithTheirTextsAndFirstState) {
  for (const ParkedControl& row : kParkedControls) {
    SCOPED_TRACE(row.name);
    QWidget* w = child(row.name);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(isParked(w));
    if (row.text) {
      EXPECT_EQ(textOf(w), QString::fromUtf8(row.text));
    }
    EXPECT_EQ(w->isHidden(), row.hiddenAtStart);
    EXPECT_TRUE(w->visibleRegion().isEmpty());
  }
  // Only the first pb element is checked for the name "pb". Both elements must be parked and
  // hidden.
  EXPECT_EQ(ui(form()).pb[0]->objectName(), QStringLiteral("pb"));
  EXPECT_TRUE(isParked(ui(form()).pb[0]) && isParked(ui(form()).pb[1]));
  EXPECT_TRUE(ui(form()).pb[0]->isHidden() && ui(form()).pb[1]->isHidden());
  // time1 is a repeating timer, and Timer1 must not be running before any video is chosen.
  EXPECT_FALSE(ui(form()).time1->isSingleShot());
  EXPECT_FALSE(ui(form()).Timer1->isActive());
}

// Whatever the panel buttons do, every parked control stays outside the
// client area and nothing of it reaches the screen.
TEST_F(WindowLayoutTest, NoPanelButtonEverShowsAParkedControl) {
  const std::vector<std::pair<const char*, QPushButton*>> buttons{
      {"File select", ui(form()).Command2}, {"Computer", ui(form()).Command3}, {"Mobile", ui(form()).Command4}};
  // Three checks run per control. isParked tests the corner, the intersection with the form's
  // rectangle catches a control that starts outside but reaches back in, and an empty
  // visibleRegion confirms nothing is painted.
  const auto checkAllParked = [&](const std::string& after) {
    for (const ParkedControl& row : kParkedControls) {
      QWidget* w = child(row.name);
      EXPECT_TRUE(isParked(w)) << row.name << " after " << after;
      EXPECT_FALSE(w->geometry().intersects(form().rect())) << row.name << " after " << after;
      EXPECT_TRUE(w->visibleRegion().isEmpty()) << row.name << " after " << after;
    }
  };
  checkAllParked("start-up");
  // Each panel button is clicked with Computer ticked and then with Mobile ticked. Each button
  // thus runs in both option states, and every parked control is checked after each click.
  for (bool computerChecked : {true, false}) {
    ui(form()).chkComputer->setChecked(computerChecked);
    ui(form()).chkMobile->setChecked(!computerChecked);
    for (const auto& [label, button] : buttons) {
      button->click();
      kxtest::drainEvents();
      checkAllParked(std::string(label) + (computerChecked ? " (computer on)" : " (mobile on)"));
    }
  }
  // After the last click (Mobile, with Mobile ticked), Combo2 is no longer hidden, yet the checks
  // above found it parked. Showing a parked control does not bring it on screen.
  EXPECT_FALSE(ui(form()).Combo2->isHidden()) << "the last (mobile) button did show its list";
}

}  // namespace
