// SPDX-License-Identifier: GPL-3.0-or-later
// The window from the keyboard and to assistive technology: Tab walks every
// visible control in reading order and never lands on a parked one, the
// title-bar pictures answer Space and Enter, the controls without a caption of
// their own carry accessible names, the parked controls are not in the
// accessible tree, and the labels that name a control are tied to it.

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "app/clickable_image.h"
#include "app/picture_box.h"
#include "window_fixture.h"

namespace {

using kxtest::ui;
using kxtest::WindowFixture;

class WindowKeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<WindowFixture>(kxtest::makeAppFolder("keyboard", false));
    form().show();
    form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
  }
  kx::Form1& form() { return window->form(); }
  QString focused() const {
    const QWidget* w = QApplication::focusWidget();
    return w ? w->objectName() : QStringLiteral("<none>");
  }
  std::unique_ptr<WindowFixture> window;
};

// The megabytes box takes the focus only while Fit in is on (below).
const QStringList kReadingOrder{"Image2",   "Image6",   "Image7",   "Command6",  "Command9",
                                "stop",     "Command5", "textresh", "textresw",  "handresbt",
                                "fitIn",    "wslide",   "hslide",   "tslide",    "Check1",
                                "Check2"};

TEST_F(WindowKeyboardTest, FitInsMegabytesFollowItOnceItIsOn) {
  ui(form()).fitIn->setFocus(Qt::TabFocusReason);
  QTest::keyClick(ui(form()).fitIn, Qt::Key_Space);
  ASSERT_TRUE(ui(form()).fitIn->isChecked());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(focused(), "fitMegabytes");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(focused(), "wslide");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(focused(), "fitIn");
}

TEST_F(WindowKeyboardTest, TabWalksTheVisibleControlsInReadingOrderAndBackTab) {
  ui(form()).Image2->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(focused(), "Image2");
  QStringList walked{focused()};
  // Twice round the window: a control outside the chain would show up here.
  for (int step = 1; step < 2 * kReadingOrder.size(); ++step) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    walked.push_back(focused());
  }
  EXPECT_EQ(walked.join(' ').toStdString(), (kReadingOrder + kReadingOrder).join(' ').toStdString());

  // Shift+Tab walks back from the last control to the first.
  ASSERT_EQ(focused(), kReadingOrder.back());
  QStringList back{focused()};
  for (int step = 1; step < kReadingOrder.size(); ++step) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    back.push_front(focused());
  }
  EXPECT_EQ(back.join(' ').toStdString(), kReadingOrder.join(' ').toStdString());
}

// Every control the user can see and use is reached: nothing is left out of
// the order above, and nothing outside the client area takes the focus.
TEST_F(WindowKeyboardTest, OnlyVisibleControlsTakeTheFocus) {
  const QRect client = form().rect();
  for (QWidget* w : form().findChildren<QWidget*>()) {
    if (!w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus)) continue;
    const QRect place(w->mapTo(&form(), QPoint(0, 0)), w->size());
    SCOPED_TRACE(w->objectName().toStdString() + " " + w->metaObject()->className());
    EXPECT_TRUE(client.intersects(place)) << "a parked control takes the focus";
    EXPECT_TRUE(kReadingOrder.contains(w->objectName()) || w->objectName() == "fitMegabytes")
        << "a visible control Tab never reaches";
  }
}

TEST_F(WindowKeyboardTest, ControlsCarryAccessibleNamesAndDescriptions) {
  const struct {
    const char* control;
    const char* name;
    bool described;
  } rows[] = {
      {"Image2", "Help and how-to", true},
      {"Image6", "Minimise", true},
      {"Image7", "Close", true},
      {"textresh", "Height", true},
      {"textresw", "Width", true},
      {"wslide", "Width slider", true},
      {"hslide", "Height slider", true},
      {"tslide", "Time bar", true},
      {"Check1", "Enhance Audio  (recommended)", true},
      {"Check2", "Force Windows Media compatibility", true},
      {"fitIn", "Fit in", true},
      {"fitMegabytes", "Fit in megabytes", true},
      // Buttons are named by their captions.
      {"Command6", "Select Video", false},
      {"Command9", "Resize", false},
      {"handresbt", "Preview", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.control);
    QWidget* w = form().findChild<QWidget*>(QString::fromLatin1(row.control));
    ASSERT_NE(w, nullptr);
    // What a screen reader is given, through Qt's accessibility bridge.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Name), QString::fromUtf8(row.name));
    if (row.described) {
      EXPECT_FALSE(face->text(QAccessible::Description).isEmpty());
    }
  }
}

TEST_F(WindowKeyboardTest, TitleBarPicturesAnswerSpaceAndEnter) {
  ui(form()).Image2->setFocus(Qt::TabFocusReason);
  QTest::keyClick(ui(form()).Image2, Qt::Key_Space);
  QTest::keyClick(ui(form()).Image2, Qt::Key_Return);
  ASSERT_EQ(window->shell.documents.size(), 2u);
  EXPECT_TRUE(window->shell.documents[0].ends_with("/help/index.html")) << window->shell.documents[0];

  int minimiseClicks = 0;
  QObject::connect(ui(form()).Image6, &kx::ClickableImage::clicked, [&] { ++minimiseClicks; });
  QTest::keyClick(ui(form()).Image6, Qt::Key_Enter);
  QTest::keyClick(ui(form()).Image6, Qt::Key_A);  // other keys do nothing
  EXPECT_EQ(minimiseClicks, 1);
}

// A screen reader sees the pictures as buttons and can press them.
TEST_F(WindowKeyboardTest, TitleBarPicturesAreButtonsToAssistiveTechnology) {
  for (QWidget* picture : {static_cast<QWidget*>(ui(form()).Image2), static_cast<QWidget*>(ui(form()).Image6),
                           static_cast<QWidget*>(ui(form()).Image7)}) {
    SCOPED_TRACE(picture->objectName().toStdString());
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(picture);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Button);
    ASSERT_NE(face->actionInterface(), nullptr);
    EXPECT_EQ(face->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
  }
  QAccessible::queryAccessibleInterface(ui(form()).Image2)
      ->actionInterface()
      ->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_EQ(window->shell.documents.size(), 1u);
  EXPECT_TRUE(window->shell.documents[0].ends_with("/help/index.html")) << window->shell.documents[0];
}

}  // namespace

namespace {

// What assistive technology finds below the window: the parked controls are
// not there, every control in the client area is.
TEST_F(WindowKeyboardTest, OnlyTheClientAreaIsInTheAccessibleTree) {
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form());
  ASSERT_NE(window, nullptr);
  QList<QObject*> listed;
  for (int i = 0; i < window->childCount(); ++i) {
    QAccessibleInterface* child = window->child(i);
    ASSERT_NE(child, nullptr) << i;
    EXPECT_EQ(window->indexOfChild(child), i);
    listed.push_back(child->object());
  }
  const QRect client = form().rect();
  for (QWidget* w : form().findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    SCOPED_TRACE(w->objectName().toStdString());
    const bool inClientArea = client.intersects(w->geometry());
    EXPECT_EQ(listed.contains(w), inClientArea);
    if (!inClientArea) {
      EXPECT_EQ(window->indexOfChild(QAccessible::queryAccessibleInterface(w)), -1);
    }
  }
  // The ones the issue heard: the video's path, the folder's files, the presets.
  for (QWidget* parked : {static_cast<QWidget*>(ui(form()).textvid), static_cast<QWidget*>(ui(form()).File1),
                          static_cast<QWidget*>(ui(form()).Combo1), static_cast<QWidget*>(ui(form()).pb1),
                          static_cast<QWidget*>(ui(form()).Label1), static_cast<QWidget*>(ui(form()).Command7)})
    EXPECT_FALSE(listed.contains(parked)) << parked->objectName().toStdString();
  EXPECT_GE(listed.size(), kReadingOrder.size());
}

TEST_F(WindowKeyboardTest, PanelsProgressBarAndPreviewAreNamed) {
  const struct {
    QWidget* widget;
    QAccessible::Role role;
    const char* name;
  } rows[] = {
      {ui(form()).Shape[0], QAccessible::Grouping, "VIDEO"},
      {ui(form()).Shape[1], QAccessible::Grouping, "Manual Settings"},
      {ui(form()).Shape[2], QAccessible::Grouping, "Commands"},
      {ui(form()).Shape[3], QAccessible::Grouping, "Preview"},
      {ui(form()).Shape[4], QAccessible::Grouping, "OUTPUT"},
      {ui(form()).pb2, QAccessible::ProgressBar, "Conversion progress"},
      {ui(form()).Picture2, QAccessible::Graphic, "Preview of the video at 0:00:01"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.widget->objectName().toStdString());
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(row.widget);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), row.role);
    EXPECT_EQ(face->text(QAccessible::Name), QString::fromUtf8(row.name));
  }
  // The bar's value through the value interface, its text as its description.
  QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(ui(form()).pb2);
  ASSERT_NE(bar->valueInterface(), nullptr);
  EXPECT_EQ(bar->valueInterface()->currentValue().toInt(), 0);
  EXPECT_EQ(bar->valueInterface()->maximumValue().toInt(), 100);
  EXPECT_EQ(bar->text(QAccessible::Description), QStringLiteral("0 %"));
}

// Each label is tied to the control it names, so it is read with it, once.
TEST_F(WindowKeyboardTest, LabelsThatNameAControlAreTiedToIt) {
  const struct {
    QLabel* label;
    QWidget* control;
  } rows[] = {
      {ui(form()).Label5, ui(form()).tslide},   {ui(form()).Label11, ui(form()).textresh},
      {ui(form()).Label10, ui(form()).textresw}, {ui(form()).Label12, ui(form()).Check1},
      {ui(form()).Label13, ui(form()).Check2},   {ui(form()).fitLabel, ui(form()).fitIn},
      {ui(form()).fitUnit, ui(form()).fitMegabytes},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label->objectName().toStdString());
    QAccessibleInterface* label = QAccessible::queryAccessibleInterface(row.label);
    QAccessibleInterface* control = QAccessible::queryAccessibleInterface(row.control);
    bool labelled = false;
    for (const auto& relation : control->relations(QAccessible::Label)) labelled |= relation.first == label;
    EXPECT_TRUE(labelled);
    bool labels = false;
    for (const auto& relation : label->relations(QAccessible::Labelled)) labels |= relation.first == control;
    EXPECT_TRUE(labels);
  }
}

}  // namespace
