// SPDX-License-Identifier: GPL-3.0-or-later
// The window's own behaviour over its controls: the parked panels and their
// check boxes, the decoration (move, hover pictures, minimise), the shell
// actions and the sliders' click wiring.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "app/clickable_image.h"
#include "app/flat_button.h"
#include "window_fixture.h"

namespace {

using kxtest::ui;
using kxtest::drive;
using kxtest::state;
using kxtest::WindowFixture;

// Each test gets a fresh scratch application folder without the media tool and a new window with
// recording services, built with the fixture's default of running Form_Load. The window is then
// shown and events are drained, so geometry, childAt and mapToGlobal give real positions.
class WindowBehaviourTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tool files are not copied in (false), because these tests only exercise the window's
    // controls and never start a run.
    folder = kxtest::makeAppFolder("behaviour", false);
    window = std::make_unique<WindowFixture>(folder);
    // Showing comes before any test, because childAt and the coordinate mapping used by sendMouse
    // need a laid-out, visible window.
    form().show();
    kxtest::drainEvents();
  }
  kx::Form1& form() { return window->form(); }

  std::filesystem::path folder;
  // The window is held by a unique_ptr so it can be built in SetUp after the folder exists. It is
  // destroyed with the fixture at the end of each test.
  std::unique_ptr<WindowFixture> window;
};

// ---- Parked panels

TEST_F(WindowBehaviourTest, PresetListsHoldTheirEntriesInOrderWithNothingSelected) {
  const QStringList mobile{"iPhone Video",
                           "iPOD Video Medium (320x240)",
                           "iPOD Video2 XL (640x480)",
                           "iPOD Nano",
                           "iPOD Mini (MP3)",
                           "iPOD Shuffle (MP3)",
                           "Sony PSP (Minimal Size)",
                           "Sony PSP(Normal)",
                           "Sony PSP (Excellent Quality)",
                           "Sony PSP (Average)",
                           "3GP for Mobile Phones"};
  const QStringList computer{"MPEG (Max Compatible)",
                             "MPEG (Best Quality)",
                             "WMV (WindowsMedia - Compatible)",
                             "WMV (WindowsMedia - Best Quality)",
                             "DivX-Best Quality",
                             "DivX-Compatible",
                             "QuickTime (MOV)",
                             "MP3 Sound(MP3)",
                             "WAVE Sound(WAV)",
                             "AVI (uncompressed)"};
  // Collects the item texts in index order, so comparing with a QStringList checks both the
  // entries and their order.
  const auto items = [](const QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
    return texts;
  };
  EXPECT_EQ(items(ui(form()).Combo2), mobile);
  EXPECT_EQ(items(ui(form()).Combo1), computer);
  // An index of -1 means no entry is selected, and neither list lets the user type a value of its
  // own.
  EXPECT_EQ(ui(form()).Combo1->currentIndex(), -1);
  EXPECT_EQ(ui(form()).Combo2->currentIndex(), -1);
  EXPECT_FALSE(ui(form()).Combo1->isEditable());
  EXPECT_FALSE(ui(form()).Combo2->isEditable());
}

// After Form_Load the computer box is checked and the mobile box is not. The four parked controls
// are hidden, and the progress bar reads 0 with the format "0 %".
TEST_F(WindowBehaviourTest, PanelsFirstState) {
  EXPECT_TRUE(ui(form()).chkComputer->isChecked());
  EXPECT_FALSE(ui(form()).chkMobile->isChecked());
  for (QWidget* w : std::initializer_list<QWidget*>{ui(form()).chkMobile, ui(form()).chkComputer,
                                                    ui(form()).Combo1, ui(form()).Combo2})
    EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
  EXPECT_EQ(ui(form()).pb1->value(), 0);
  EXPECT_EQ(ui(form()).pb1->format(), QStringLiteral("0 %"));
}

// Visibility after one panel button from a known state: every control starts
// hidden (or shown, second pass), so "left as it was" is visible in the table.
struct PanelCase {
  const char* name;
  const char* button;  // its object name
  bool computerChecked;
  bool mobileChecked;
  // Each of the nine controls is given this visibility before the click, so a control the handler
  // does not touch keeps it and shows up in the table.
  bool startShown;
  // expected visibility of SB2, txturl, cmdCancel, Command1, Combo1, Combo2,
  // chkMobile, chkComputer, pb1
  std::array<bool, 9> shown;
};

// Third row as an example: Command3 is clicked with both boxes unchecked and everything hidden.
// SB2 (index 0) stays hidden, while txturl, Combo1 and chkComputer (indices 1, 4 and 7) become
// shown.
const PanelCase kPanelCases[] = {
    {"file select hides the lists and shows the download group", "Command2", true, false,
     true, {false, true, true, true, false, false, false, false, true}},
    {"computer with its box checked shows the status line", "Command3", true, false,
     false, {true, true, false, false, true, false, false, true, false}},
    {"computer with its box unchecked leaves a hidden status line hidden", "Command3",
     false, false, false, {false, true, false, false, true, false, false, true, false}},
    {"computer with its box unchecked leaves a shown status line shown", "Command3",
     false, true, true, {true, true, false, false, true, false, false, true, false}},
    {"mobile with its box checked shows the status line", "Command4", false, true, false,
     {true, true, false, false, false, true, true, false, false}},
    {"mobile with its box unchecked leaves a hidden status line hidden", "Command4", true,
     false, false, {false, true, false, false, false, true, true, false, false}},
    {"mobile with its box unchecked leaves a shown status line shown", "Command4", false,
     false, true, {true, true, false, false, false, true, true, false, false}},
};

TEST_F(WindowBehaviourTest, PanelButtonsSetTheVisibilityTable) {
  const std::array<QWidget*, 9> controls{ui(form()).SB2,    ui(form()).txturl,    ui(form()).cmdCancel,
                                         ui(form()).Command1, ui(form()).Combo1,  ui(form()).Combo2,
                                         ui(form()).chkMobile, ui(form()).chkComputer, ui(form()).pb1};
  for (const PanelCase& row : kPanelCases) {
    SCOPED_TRACE(row.name);
    // Set the boxes without the exclusion getting in the way of the table.
    ui(form()).chkComputer->setChecked(false);
    ui(form()).chkMobile->setChecked(row.mobileChecked);
    ui(form()).chkComputer->setChecked(row.computerChecked);
    // This states what the boxes really hold after setup. If a row asked for both boxes, the final
    // computer check would have cleared mobile.
    ASSERT_EQ(ui(form()).chkMobile->isChecked(), row.mobileChecked && !row.computerChecked);
    for (QWidget* w : controls) w->setVisible(row.startShown);
    // The button is looked up by its object name and clicked from code, which runs its handler
    // without any mouse event.
    form().findChild<QPushButton*>(QString::fromLatin1(row.button))->click();
    // isHidden reads the control's own hidden flag rather than its ancestors' visibility, which is
    // what the handler sets.
    for (std::size_t i = 0; i < controls.size(); ++i)
      EXPECT_EQ(!controls[i]->isHidden(), row.shown[i]) << controls[i]->objectName().toStdString();
  }
}

struct ExclusionCase {
  const char* name;
  bool computerBefore;
  bool mobileBefore;
  const char* clicked;  // its object name
  bool computerAfter;
  bool mobileAfter;
};

const ExclusionCase kExclusionCases[] = {
    {"checking computer unchecks mobile", false, true, "chkComputer", true, false},
    {"checking mobile unchecks computer", true, false, "chkMobile", false, true},
    {"unchecking computer leaves mobile unchecked", true, false, "chkComputer", false,
     false},
    {"unchecking mobile never checks computer", false, true, "chkMobile", false, false},
    {"checking computer with mobile off changes nothing else", false, false,
     "chkComputer", true, false},
};

TEST_F(WindowBehaviourTest, ActivateBoxesAreExclusive) {
  for (const ExclusionCase& row : kExclusionCases) {
    SCOPED_TRACE(row.name);
    // Setup uses the same order as the visibility table: clear computer, set mobile, then set
    // computer. This way the "before" state is exactly the row's.
    ui(form()).chkComputer->setChecked(false);
    ui(form()).chkMobile->setChecked(row.mobileBefore);
    ui(form()).chkComputer->setChecked(row.computerBefore);
    // The boxes are parked: a click comes from the keyboard focus order or
    // from code, both of which toggle the box.
    QCheckBox* const clicked = form().findChild<QCheckBox*>(QString::fromLatin1(row.clicked));
    clicked->show();
    clicked->click();
    EXPECT_EQ(ui(form()).chkComputer->isChecked(), row.computerAfter);
    EXPECT_EQ(ui(form()).chkMobile->isChecked(), row.mobileAfter);
  }
  // A value set by code counts as a click too.
  ui(form()).chkMobile->setChecked(true);
  EXPECT_FALSE(ui(form()).chkComputer->isChecked());
}

// Cancel must empty the status line and re-enable Command1, which is disabled beforehand so the
// change is visible.
TEST_F(WindowBehaviourTest, CancelClearsTheStatusLineAndEnablesTheDownloadButton) {
  ui(form()).SB2->setText(QStringLiteral("busy"));
  ui(form()).Command1->setEnabled(false);
  ui(form()).cmdCancel->click();
  EXPECT_EQ(ui(form()).SB2->text(), QString());
  EXPECT_TRUE(ui(form()).Command1->isEnabled());
}

// ---- Decoration: moving the window by its background

// Delivers a mouse event to whatever the window system would pick at `at`
// (window coordinates): the topmost child that takes mouse events, else the
// window itself.
void sendMouse(kx::Form1& form, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons held, QWidget* receiver = nullptr) {
  // childAt gives the topmost child at the point. The window takes the event only when no child is
  // there, unless the caller pins `receiver`, as a mouse grab would.
  if (!receiver) receiver = form.childAt(at) ? form.childAt(at) : &form;
  // The window point is turned into the receiver's own coordinates. The global position is derived
  // from that local point.
  const QPoint local = receiver->mapFrom(&form, at);
  QMouseEvent event(type, QPointF(local), QPointF(receiver->mapToGlobal(local)), button, held,
                    Qt::NoModifier);
  // sendEvent delivers the event synchronously to the receiver, so no real pointer or
  // window-system round trip is involved.
  QApplication::sendEvent(receiver, &event);
}

struct DragCase {
  const char* name;
  QPoint pressAt;
  Qt::MouseButton button;
  // This is the buttons() state reported on press and move. The left-with-right-held row uses it
  // to show that a second held button stops the move.
  Qt::MouseButtons held;  // buttons held during the move
  bool moves;
};

// Points are in window units, chosen to hit bare background, a group frame, or a specific control.
// For example, (30, 260) lands on a label and (100, 70) on a button.
const DragCase kDragCases[] = {
    {"left on bare background moves", {272, 200}, Qt::LeftButton, Qt::LeftButton, true},
    {"left inside a group frame, off its controls, moves", {240, 300}, Qt::LeftButton,
     Qt::LeftButton, true},
    {"left on the title bar artwork moves", {200, 20}, Qt::LeftButton, Qt::LeftButton, true},
    {"right on background does not move", {272, 200}, Qt::RightButton, Qt::RightButton, false},
    {"middle on background does not move", {272, 200}, Qt::MiddleButton, Qt::MiddleButton, false},
    {"left with right held does not move", {272, 200}, Qt::LeftButton,
     Qt::LeftButton | Qt::RightButton, false},
    {"left on a label does not move", {30, 260}, Qt::LeftButton, Qt::LeftButton, false},
    {"left on an option caption does not move", {400, 438}, Qt::LeftButton, Qt::LeftButton, false},
    {"left on a button does not move", {100, 70}, Qt::LeftButton, Qt::LeftButton, false},
    {"left on the help hot area does not move", {360, 22}, Qt::LeftButton, Qt::LeftButton, false},
    {"left on the preview area does not move", {400, 150}, Qt::LeftButton, Qt::LeftButton, false},
};

TEST_F(WindowBehaviourTest, DraggingMovesTheWindowOnlyFromBareBackgroundWithLeftAlone) {
  for (const DragCase& row : kDragCases) {
    SCOPED_TRACE(row.name);
    // Each row starts from the same place, so the expected end is simply start or start plus the
    // pointer's travel.
    form().move(100, 100);
    const QPoint start = form().pos();
    // The receiver is fixed from the press point and reused for the move and release. Otherwise
    // the move at pressAt+(30,20) could land on a different child.
    QWidget* receiver = form().childAt(row.pressAt) ? form().childAt(row.pressAt) : &form();
    sendMouse(form(), QEvent::MouseButtonPress, row.pressAt, row.button, row.held, receiver);
    sendMouse(form(), QEvent::MouseMove, row.pressAt + QPoint(30, 20), Qt::NoButton, row.held,
              receiver);
    sendMouse(form(), QEvent::MouseButtonRelease, row.pressAt + QPoint(30, 20), row.button,
              Qt::NoButton, receiver);
    // A moving row follows the pointer exactly. For example, a start at (100, 100) with a move of
    // (30, 20) ends at (130, 120).
    EXPECT_EQ(form().pos(), row.moves ? start + QPoint(30, 20) : start);
  }
}

TEST_F(WindowBehaviourTest, ClickingAnOptionCaptionLeavesItsBoxAlone) {
  // (400, 438) and (400, 462) are the two captions. Clicking them must leave Check1 and Check2
  // checked, which also shows both start checked.
  for (const QPoint at : {QPoint(400, 438), QPoint(400, 462)}) {
    sendMouse(form(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    sendMouse(form(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  }
  EXPECT_TRUE(ui(form()).Check1->isChecked());
  EXPECT_TRUE(ui(form()).Check2->isChecked());
  // The boxes themselves do toggle.
  sendMouse(form(), QEvent::MouseButtonPress, {344, 440}, Qt::LeftButton, Qt::LeftButton);
  sendMouse(form(), QEvent::MouseButtonRelease, {344, 440}, Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(ui(form()).Check1->isChecked());
}

TEST_F(WindowBehaviourTest, FontsLinuxLacksAreDrawnWithFreeLookAlikes) {
  for (const char* family : {"Comic Sans MS", "MS Sans Serif", "Tahoma", "Arial", "Sansation"}) {
    // QFont::substitutes lists the replacement families registered for a family name. Each family
    // here must include Liberation Sans.
    const QStringList substitutes = QFont::substitutes(QString::fromLatin1(family));
    EXPECT_TRUE(substitutes.contains(QStringLiteral("Liberation Sans"), Qt::CaseInsensitive))
        << family << ": " << substitutes.join(QLatin1Char(',')).toStdString();
  }
  // Comic Sans MS must have comic neue as its first substitute, compared case-insensitively
  // through toLower.
  EXPECT_EQ(QFont::substitutes(QStringLiteral("Comic Sans MS")).value(0).toLower(), QStringLiteral("comic neue"));
  // QFontInfo reports the family actually resolved for the font, so this fails if Liberation Sans
  // is not installed even when the substitution is registered.
  EXPECT_EQ(QFontInfo(ui(form()).Command6->font()).family(), QStringLiteral("Liberation Sans"))
      << "Tahoma is drawn with Liberation Sans (installed by the set-up script)";
}

// ---- Decoration: title-bar pictures

TEST_F(WindowBehaviourTest, HoverPicturesLightUpAndFallBackOnTheTimerTick) {
  // The four reference pictures are captured before any hover, so later QImage equality shows
  // which one Image6 or Image7 currently holds.
  const QImage dashOff = ui(form()).imdashoff->picture().toImage();
  const QImage dashOn = ui(form()).imdashon->picture().toImage();
  const QImage xOff = ui(form()).imxoff->picture().toImage();
  const QImage xOn = ui(form()).imxon->picture().toImage();

  // (640, 12) is over the minimise picture (Image6). Hovering there sets dashon and swaps in the
  // lit picture, while xon stays false.
  sendMouse(form(), QEvent::MouseMove, {640, 12}, Qt::NoButton, Qt::NoButton);
  EXPECT_TRUE(state(form()).dashon);
  EXPECT_EQ(ui(form()).Image6->picture().toImage(), dashOn);
  EXPECT_FALSE(state(form()).xon);
  sendMouse(form(), QEvent::MouseMove, {672, 12}, Qt::NoButton, Qt::NoButton);
  EXPECT_TRUE(state(form()).xon);
  EXPECT_EQ(ui(form()).Image7->picture().toImage(), xOn);

  // The close picture falls back first and is repainted at once, while the
  // minimise picture is still lit.
  std::vector<bool> dashonWhileClosePainted;
  // An event filter on Image7 records the dashon flag at each paint of the close picture.
  // Returning false lets the paint go ahead.
  struct PaintSpy : QObject {
    kx::Form1* form;
    std::vector<bool>* seen;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) seen->push_back(state(form).dashon);
      return false;
    }
  } spy;
  spy.form = &form();
  spy.seen = &dashonWhileClosePainted;
  // The spy lives on this stack frame. It is removed again before the test ends so Image7 never
  // calls into a destroyed filter.
  ui(form()).Image7->installEventFilter(&spy);

  // Leaving the pointer where it is still lets the pictures fall back: the
  // timer's own tick does it.
  EXPECT_TRUE(ui(form()).time1->isActive());
  // The timer runs at 1500 ms by default. It is cut to 1 ms so the fallback happens within the
  // polling loop below.
  EXPECT_EQ(ui(form()).time1->interval(), 1500);
  ui(form()).time1->setInterval(1);
  // Polls up to 200 times, waiting 5 ms each, until both flags clear. qWait processes events, so
  // the timer's ticks run in between.
  for (int i = 0; i < 200 && (state(form()).xon || state(form()).dashon); ++i) QTest::qWait(5);
  ui(form()).Image7->removeEventFilter(&spy);
  EXPECT_FALSE(state(form()).xon);
  EXPECT_FALSE(state(form()).dashon);
  EXPECT_EQ(ui(form()).Image7->picture().toImage(), xOff);
  EXPECT_EQ(ui(form()).Image6->picture().toImage(), dashOff);
  ASSERT_FALSE(dashonWhileClosePainted.empty());
  // The first paint of the close picture still saw dashon set. So the close picture was repainted
  // while the minimise picture was still lit.
  EXPECT_TRUE(dashonWhileClosePainted.front()) << "the close picture falls back before minimise";

  // The next move over a picture lights it again.
  sendMouse(form(), QEvent::MouseMove, {672, 12}, Qt::NoButton, Qt::NoButton);
  EXPECT_TRUE(state(form()).xon);
}

TEST_F(WindowBehaviourTest, MinimisePictureMinimises) {
  // A full left press and release on the minimise picture minimises the window, and must not start
  // closing it.
  sendMouse(form(), QEvent::MouseButtonPress, {640, 12}, Qt::LeftButton, Qt::LeftButton);
  sendMouse(form(), QEvent::MouseButtonRelease, {640, 12}, Qt::LeftButton, Qt::NoButton);
  EXPECT_TRUE(form().isMinimized());
  EXPECT_FALSE(drive(form()).isClosing());
}

TEST_F(WindowBehaviourTest, FlatButtonFaceFollowsPointerAndPress) {
  kx::FlatButton* button = ui(form()).Command6;
  // Three face colours are expected: idle (32, 103, 208), pointer inside (80, 153, 233), and held
  // down (16, 103, 160). Leaving restores idle.
  EXPECT_EQ(button->faceColor(), QColor(32, 103, 208));
  // An enter event sent directly stands in for the pointer arriving, at local point (5, 5).
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(button->mapToGlobal(QPoint(5, 5))));
  QApplication::sendEvent(button, &enter);
  EXPECT_EQ(button->faceColor(), QColor(80, 153, 233));
  // setDown changes the face with no mouse event, so the pressed colour follows the down state
  // alone.
  button->setDown(true);
  EXPECT_EQ(button->faceColor(), QColor(16, 103, 160));
  button->setDown(false);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(button, &leave);
  EXPECT_EQ(button->faceColor(), QColor(32, 103, 208));
}

// ---- Shell actions

TEST_F(WindowBehaviourTest, ShellActionsOpenTheOutputFolderAndTheHelpPage) {
  // The expected paths are the app folder joined with '/' plus a fixed sub-path.
  const std::string app = folder.string();
  ui(form()).Command5->click();
  ASSERT_EQ(window->shell.folders.size(), 1u);
  EXPECT_EQ(window->shell.folders[0], app + "/converted_files");

  // (360, 22) is the help hot area (Image2). It is clicked twice by mouse and once by emitting
  // log's clicked signal directly, and each of the three opens the page again.
  sendMouse(form(), QEvent::MouseButtonPress, {360, 22}, Qt::LeftButton, Qt::LeftButton);
  sendMouse(form(), QEvent::MouseButtonRelease, {360, 22}, Qt::LeftButton, Qt::NoButton);
  // Emitting the signal runs whatever is connected to log's click without any mouse event.
  emit ui(form()).log->clicked();
  sendMouse(form(), QEvent::MouseButtonPress, {360, 22}, Qt::LeftButton, Qt::LeftButton);
  sendMouse(form(), QEvent::MouseButtonRelease, {360, 22}, Qt::LeftButton, Qt::NoButton);
  ASSERT_EQ(window->shell.documents.size(), 3u) << "each click opens the page once more";
  for (const std::string& page : window->shell.documents) EXPECT_EQ(page, app + "/help/index.html");

  // Command1 is hidden after Form_Load. The click must add nothing to the shell recorder and show
  // no message.
  ui(form()).Command1->show();
  ui(form()).Command1->click();
  EXPECT_EQ(window->shell.documents.size(), 3u) << "Video Download does nothing";
  EXPECT_EQ(window->shell.folders.size(), 1u);
  EXPECT_TRUE(window->messages.messages.empty());
}

TEST_F(WindowBehaviourTest, PressOnHotAreaReleasedElsewhereIsNoClick) {
  sendMouse(form(), QEvent::MouseButtonPress, {360, 22}, Qt::LeftButton, Qt::LeftButton);
  // The press goes to Image2 and the release is also sent to Image2. However, (200, 200) maps to a
  // point outside it, so no click results and no page is opened.
  sendMouse(form(), QEvent::MouseButtonRelease, {200, 200}, Qt::LeftButton, Qt::NoButton,
            ui(form()).Image2);
  EXPECT_TRUE(window->shell.documents.empty());
}

// ---- Sliders: the click handler runs on the user's own actions only

class SliderWiringTest : public WindowBehaviourTest {
 protected:
  void SetUp() override {
    WindowBehaviourTest::SetUp();
    // With an original width known, the width slider's click writes the
    // target width: the box shows whether the click ran.
    ui(form()).vidresw->setText(QStringLiteral("640"));
  }
  bool clickRan() {
    // Events are drained first, in case the handler runs through a queued call.
    kxtest::drainEvents();
    return !ui(form()).textresw->text().isEmpty();
  }
  QPoint handleCentre(const QSlider* s) {
    // The handle centre is estimated as the value's share of the range across the width, less 8
    // pixels at each end. For example, value 50 of 0..100 on a 200-pixel slider gives 8 + 0.5 *
    // 184 = 100.
    const double share = double(s->value() - s->minimum()) / (s->maximum() - s->minimum());
    return {8 + int(share * (s->width() - 16)), s->height() / 2};
  }
  void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
             QSlider* slider = nullptr) {
    if (!slider) slider = ui(form()).wslide;
    // The point is already in the slider's own coordinates, and the event goes straight to the
    // slider (wslide unless another is given).
    QMouseEvent event(type, QPointF(at), QPointF(slider->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(slider, &event);
  }
};

TEST_F(SliderWiringTest, ProgramsOwnChangesRunNoClick) {
  // Value, range and position are all changed by code, and none of these may run the click
  // handler.
  ui(form()).wslide->setValue(80);
  ui(form()).wslide->setRange(0, 90);
  ui(form()).wslide->setSliderPosition(20);
  EXPECT_FALSE(clickRan());
}

TEST_F(SliderWiringTest, KeyRunsTheClickWithTheNewValue) {
  ui(form()).wslide->setFocus();
  QTest::keyClick(ui(form()).wslide, Qt::Key_Right);
  // One Right key press moves the value from its starting 50 to 51.
  EXPECT_EQ(ui(form()).wslide->value(), 51);
  ASSERT_TRUE(clickRan());
  const QString afterKey = ui(form()).textresw->text();
  // textresw is cleared so the next clickRan reflects the End key alone.
  ui(form()).textresw->clear();
  QTest::keyClick(ui(form()).wslide, Qt::Key_End);
  ASSERT_TRUE(clickRan());
  // End jumps to the far end of the range. A text different from the one after Right shows the
  // handler read the new value, not the value before the action.
  EXPECT_NE(ui(form()).textresw->text(), afterKey) << "the handler read the value after the action";
}

TEST_F(SliderWiringTest, WheelRunsTheClick) {
  const QPoint at(20, ui(form()).wslide->height() / 2);
  // An angle delta of 120 is one standard wheel notch, delivered at x = 20 in the slider's
  // coordinates.
  QWheelEvent wheel(QPointF(at), QPointF(ui(form()).wslide->mapToGlobal(at)), QPoint(), QPoint(0, 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(ui(form()).wslide, &wheel);
  EXPECT_NE(ui(form()).wslide->value(), 50);
  EXPECT_TRUE(clickRan());
}

TEST_F(SliderWiringTest, PressOnTheTrackRunsTheClick) {
  // The press lands on the track 20 pixels from the right end, away from the handle at value 50,
  // so the value moves toward the press.
  const QPoint track(ui(form()).wslide->width() - 20, ui(form()).wslide->height() / 2);
  mouse(QEvent::MouseButtonPress, track, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, track, Qt::LeftButton, Qt::NoButton);
  EXPECT_GT(ui(form()).wslide->value(), 50);
  EXPECT_TRUE(clickRan());
}

TEST_F(SliderWiringTest, DragRunsTheClickOnlyWhenReleased) {
  // The press must land on the handle itself, which the isSliderDown assertion confirms before the
  // drag goes on.
  const QPoint handle = handleCentre(ui(form()).wslide);
  mouse(QEvent::MouseButtonPress, handle, Qt::LeftButton, Qt::LeftButton);
  ASSERT_TRUE(ui(form()).wslide->isSliderDown()) << "the press caught the handle";
  // Moves while the handle is held change the value, but the handler must wait for the release.
  mouse(QEvent::MouseMove, handle + QPoint(60, 0), Qt::NoButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, handle + QPoint(100, 0), Qt::NoButton, Qt::LeftButton);
  EXPECT_GT(ui(form()).wslide->value(), 50);
  EXPECT_FALSE(clickRan()) << "no click while the handle is held";
  mouse(QEvent::MouseButtonRelease, handle + QPoint(100, 0), Qt::LeftButton, Qt::NoButton);
  ASSERT_TRUE(clickRan());
  const QString atRelease = ui(form()).textresw->text();
  ui(form()).textresw->clear();
  // The handler is run directly with the final value. Getting the same text as at release shows
  // the release used the released position.
  drive(form()).textreswcalc(ui(form()).wslide->value());
  EXPECT_EQ(ui(form()).textresw->text(), atRelease) << "the click saw the released position";
}

// On a two-hour video a page step of a few seconds would make the bar useless:
// a click goes to the second under the pointer, and only on its release does
// the bar's click run.
TEST_F(SliderWiringTest, TimeBarClickGoesToTheSecondUnderThePointer) {
  QSlider* bar = ui(form()).tslide;
  // The range is 1..7200, two hours in seconds. Three quarters of the width should give about 7200
  // * 0.75 = 5400, and the allowed error of 360 is 5% of the range.
  bar->setRange(1, 7200);
  const QPoint threeQuarters(bar->width() * 3 / 4, bar->height() / 2);
  mouse(QEvent::MouseButtonPress, threeQuarters, Qt::LeftButton, Qt::LeftButton, bar);
  // The handle is down right after a press on the track. So the press moved the handle under the
  // pointer instead of stepping by a page.
  EXPECT_TRUE(bar->isSliderDown()) << "the handle is taken under the pointer";
  mouse(QEvent::MouseButtonRelease, threeQuarters, Qt::LeftButton, Qt::NoButton, bar);
  EXPECT_NEAR(bar->value(), 5400, 360);
  EXPECT_FALSE(bar->isSliderDown());
}

}  // namespace
