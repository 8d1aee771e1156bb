// The window from the keyboard and to assistive technology: Tab walks every
// visible control in reading order and never lands on a parked one, the
// title-bar pictures answer Space and Enter, and the controls without a
// caption of their own carry accessible names.

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QSlider>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "app/clickable_image.h"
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

const QStringList kReadingOrder{"Image2",   "Image6",   "Image7",   "Command6",  "Command9",
                                "stop",     "Command5", "textresh", "textresw",  "handresbt",
                                "wslide",   "hslide",   "tslide",   "Check1",    "Check2"};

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
    EXPECT_TRUE(kReadingOrder.contains(w->objectName())) << "a visible control Tab never reaches";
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
  EXPECT_TRUE(window->shell.documents[0].endsWith(QStringLiteral("index.html")))
      << window->shell.documents[0].toStdString();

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
  EXPECT_TRUE(window->shell.documents[0].endsWith(QStringLiteral("index.html")));
}

}  // namespace
