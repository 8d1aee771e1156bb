// SPDX-License-Identifier: GPL-3.0-or-later
// Form1's controls: every control of the window with its name, kind, text,
// place, look and state at creation, and the wiring of their events.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTimer>

#include "app/accessible_parts.h"
#include "app/artwork.h"
#include "app/clickable_image.h"
#include "app/flat_button.h"
#include "app/fonts.h"
#include "app/form1.h"
#include "app/jump_click_style.h"
#include "app/picture_box.h"
#include "app/slider_click.h"
#include "conversion/form3.h"
#include "process/console_capture.h"

namespace kx {
namespace {

// The client area's fixed size. The constructor fixes the window to it and uses it to centre the
// window. setKeyboardOrder also uses it to tell visible controls from parked ones.
constexpr int kClientWidth = 698;
constexpr int kClientHeight = 489;

// Parked controls sit in a grid right of the client area: whatever their
// visibility, they are clipped away and never seen.
QRect parked(int column, int row, int width, int height) {
  // Columns are 260 pixels apart and rows 34 apart, starting at x = 720, past the 698-pixel client
  // width. For example, parked(1, 3, 60, 17) gives x = 980, y = 110, so every parked control lies
  // wholly outside the window.
  return {720 + column * 260, 8 + row * 34, width, height};
}

// The cyan shared by the labels of the visible groups and the two parked activation check boxes.
const QColor kCyanText(128, 255, 255);

// Sets the object name (read as Latin-1) and the geometry, then hands back the same pointer with
// its own type. This lets the caller keep using it as a QLabel, QSlider and so on.
template <class W>
W* named(W* widget, const char* name, const QRect& place) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(place);
  return widget;
}

// Sets all three text roles, so a label, a line edit or a button takes the colour, whichever role
// its style reads.
void setTextColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::Text, color);
  palette.setColor(QPalette::ButtonText, color);
  widget->setPalette(palette);
}

// A check box's back colour is the area around its box; the box itself keeps
// the light face and dark mark of the platform.
void setCheckBoxBackColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, color);
  widget->setPalette(palette);
  // A child widget paints its Window role only when it fills its own background; otherwise the
  // parent shows through.
  widget->setAutoFillBackground(true);
}

// Covers Window for plain widgets, Base for the inside of edits and lists, and Button for faces
// such as a combo box's, then fills the background as above.
void setBackColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, color);
  palette.setColor(QPalette::Base, color);
  palette.setColor(QPalette::Button, color);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

// Labels wrap by default. A caller that needs a single line, such as textvid, turns wrapping off
// afterwards.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QRect& place,
                  const QFont& font, const QColor& color,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop) {
  auto* label = named(new QLabel(text, parent), name, place);
  label->setFont(font);
  setTextColor(label, color);
  label->setAlignment(align);
  label->setWordWrap(true);
  return label;
}

// The font comes from the look, so buttons sharing a look share a font as well as colours.
FlatButton* makeButton(QWidget* parent, const char* name, const QString& caption,
                       const QRect& place, const ButtonLook& look) {
  auto* button = named(new FlatButton(caption, look, parent), name, place);
  button->setFont(windowFont(look.fontFamily, look.fontPoints, look.fontBold));
  return button;
}

QSlider* makeSlider(QWidget* parent, const char* name, Qt::Orientation orientation,
                    const QRect& place, int minimum, int maximum, int value, const char* tip) {
  auto* slider = named(new QSlider(orientation, parent), name, place);
  slider->setRange(minimum, maximum);
  slider->setValue(value);
  slider->setToolTip(QString::fromLatin1(tip));
  // A page step of 5 applies to every slider made here; the time bar's clicks are handled by its
  // own style instead.
  slider->setPageStep(5);
  // A vertical track bar counts from the top, as the size slider always has;
  // the arrow keys then move the handle the way they point.
  if (orientation == Qt::Vertical) {
    slider->setInvertedAppearance(true);
    slider->setInvertedControls(true);
  }
  return slider;
}

// A percentage bar from 0 to 100 that starts empty.
QProgressBar* makeProgressBar(QWidget* parent, const char* name, const QRect& place) {
  auto* bar = named(new QProgressBar(parent), name, place);
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setTextVisible(true);
  bar->setAlignment(Qt::AlignCenter);
  // The value and the text are written separately: the text is a fixed format.
  bar->setFormat(QStringLiteral("0 %"));
  return bar;
}

// Without a picture argument the image starts empty and is shown only once something sets one.
ClickableImage* makeImage(QWidget* parent, const char* name, const QRect& place,
                          const QPixmap& picture = {}) {
  auto* image = named(new ClickableImage(parent), name, place);
  image->setPicture(picture);
  return image;
}

PictureBox* makePictureBox(QWidget* parent, const char* name, const QRect& place) {
  auto* box = named(new PictureBox(parent), name, place);
  // The box's logical size is its placed size, 240 by 200 for the preview.
  box->setLogicalSize(place.width(), place.height());
  return box;
}

}  // namespace

// The window is frameless: its moving, minimising and closing come from its own mouse handlers and
// the pictures in the title area.
Form1::Form1(std::string appFolder, UiServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint),
      appFolder_(std::move(appFolder)),
      services_(services) {
  // The background is the one large picture: it decodes on a thread of its
  // own while the widgets are built, and the first paint waits for it.
  backgroundDecode_ = decodeArtwork("background");
  // Runs before the first windowFont call in this constructor.
  installFontSubstitutes();
  // Before the title and the children: their first questions get the answers.
  installAccessibleParts();
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Kestrelix"));
  setWindowIcon(QIcon(artwork("icon32")));
  // Fixed size: no edge can resize the window and the window manager is told
  // that it cannot be maximised.
  setFixedSize(kClientWidth, kClientHeight);
  // The window's default font; children inherit it unless they set their own.
  setFont(windowFont("Comic Sans MS", 8.25));
  QPalette palette = this->palette();
  // The light grey that paintEvent lays down before, or instead of, the background picture.
  palette.setColor(QPalette::Window, QColor(224, 224, 224));
  palette.setColor(QPalette::WindowText, Qt::black);
  setPalette(palette);

  // Controls are built before events are wired, because connectEvents reads every control pointer.
  // Run the other way, it would connect null pointers.
  buildLayout();
  connectEvents();
  routeFileDropsToWindow();

  // Centres the window in the primary screen's available area. For example, an area of 1920 by
  // 1040 at the origin gives (1920 − 698) / 2 = 611 and (1040 − 489) / 2 = 275, with integer
  // division dropping the half. Without a primary screen the window keeps its default place.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect available = screen->availableGeometry();
    move(available.x() + (available.width() - kClientWidth) / 2,
         available.y() + (available.height() - kClientHeight) / 2);
  }
}

// Runners released at close were kept until now; no handler is on the stack
// any more once the window itself goes.
Form1::~Form1() = default;

// Later siblings are stacked above earlier ones, so the frames come first. setKeyboardOrder needs
// every control to exist, because it walks all children and sorts them by geometry.
void Form1::buildLayout() {
  makeFrames();
  makeChrome();
  makeLeftColumn();
  makeRightPanel();
  makeParkedSupport();
  makeParkedPanels();
  setKeyboardOrder();
  makeSpokenParts();
}

void Form1::makeFrames() {
  // Frames are drawn first so that the controls of their groups lie on top;
  // they pass the mouse through, so pressing inside one still drags the window.
  // Each is named for its group as a sighted user reads it off the window.
  const std::array<QRect, 5> places{QRect(16, 240, 241, 73), QRect(16, 328, 241, 105),
                                    QRect(16, 48, 241, 177), QRect(288, 48, 401, 361),
                                    QRect(288, 424, 401, 57)};
  const std::array<const char*, 5> groups{"VIDEO", "Manual Settings", "Commands", "Preview", "OUTPUT"};
  // Shape must not hold more than the five places and names it is indexed against.
  for (std::size_t i = 0; i < Shape.size(); ++i) {
    // Object names run from Shape1 to Shape5, counted from one.
    const QByteArray name = "Shape" + QByteArray::number(static_cast<int>(i + 1));
    auto* frame = named(new PanelFrame(QString::fromLatin1(groups[i]), this), name.constData(), places[i]);
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Plain);
    frame->setLineWidth(1);
    setTextColor(frame, QColor(128, 128, 128));
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    Shape[i] = frame;
  }
  // A horizontal line, parked and so never seen.
  Line2 = named(new QFrame(this), "Line2", parked(0, 0, 200, 2));
  Line2->setFrameShape(QFrame::HLine);
  Line2->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Form1::makeChrome() {
  // The four hover pictures are parked holders. Image6 and Image7 copy from them on mouse move and
  // copy back in time1_Timer.
  imdashoff = makeImage(this, "imdashoff", parked(0, 1, 18, 18), artwork("imdashoff"));
  imdashon = makeImage(this, "imdashon", parked(0, 2, 18, 18), artwork("imdashon"));
  imxoff = makeImage(this, "imxoff", parked(0, 3, 18, 18), artwork("imxoff"));
  imxon = makeImage(this, "imxon", parked(0, 4, 18, 18), artwork("imxon"));
  // Both title pictures start with their off state, matching dashon and xon when those start
  // false.
  Image6 = makeImage(this, "Image6", QRect(632, 5, 18, 18), imdashoff->picture());
  Image7 = makeImage(this, "Image7", QRect(664, 5, 18, 18), imxoff->picture());
  Image2 = makeImage(this, "Image2", QRect(304, 16, 129, 17));
  // The help picture shows the what's-this cursor as its hint of being clickable.
  Image2->setCursor(Qt::WhatsThisCursor);

  // time1's timeout runs time1_Timer, which returns the hover pictures to off. Timer1 gets no
  // connection here.
  time1 = new QTimer(this);
  time1->setObjectName(QStringLiteral("time1"));
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
}

void Form1::makeLeftColumn() {
  // One look is shared by the four left-column commands and Preview.
  const ButtonLook look = commandButtonLook();
  Command6 = makeButton(this, "Command6", QStringLiteral("Select Video"), QRect(54, 64, 150, 24), look);
  Command6->setProperty("iconhighlite", true);
  Command9 = makeButton(this, "Command9", QStringLiteral("Resize"), QRect(54, 96, 150, 24), look);
  stop = makeButton(this, "stop", QStringLiteral("Stop Conversion"), QRect(54, 128, 150, 24), look);
  Command5 = makeButton(this, "Command5", QStringLiteral("Open Conversion Folder"),
                        QRect(54, 160, 150, 24), look);

  // The bar's fill comes from a stretched resource image, and its text is drawn over it.
  pb2 = makeProgressBar(this, "pb2", QRect(30, 200, 209, 17));
  pb2->setFont(windowFont("MS Sans Serif", 8.25));
  pb2->setStyleSheet(QStringLiteral(
      "QProgressBar { border: none; background: rgb(188, 198, 210); color: black; }"
      "QProgressBar::chunk { border-image: url(:/kestrelix/pb2_bar.png) 0 0 0 0 stretch stretch; }"));
  // Starts empty.
  Label7 = makeLabel(this, "Label7", QString(), QRect(216, 228, 49, 17), windowFont("Arial", 11.25),
                     Qt::white, Qt::AlignHCenter | Qt::AlignTop);

  const QFont infoFont = windowFont("MS Sans Serif", 8.25);
  Label8 = makeLabel(this, "Label8", QStringLiteral("Video Duration:"), QRect(24, 256, 177, 17),
                     infoFont, kCyanText);
  Label4 = makeLabel(this, "Label4", QStringLiteral("Original Video Resolution:"),
                     QRect(24, 280, 201, 25), infoFont, kCyanText);

  // The group font is 9 points bold; the Manual Settings heading uses 9.75.
  const QFont groupFont = windowFont("Sansation", 9, true);
  Label9 = makeLabel(this, "Label9", QStringLiteral("Manual Settings"), QRect(24, 336, 113, 25),
                     windowFont("Sansation", 9.75, true), kCyanText);
  Label11 = makeLabel(this, "Label11", QStringLiteral("Height"), QRect(24, 368, 49, 17), groupFont,
                      kCyanText);
  // The height edit sits above the width edit. Both are read as raw text by conversionRequest, so
  // empty or non-numeric text reaches convertibleSide, which rejects it before a conversion
  // starts.
  textresh = named(new QLineEdit(this), "textresh", QRect(80, 368, 65, 22));
  Label10 = makeLabel(this, "Label10", QStringLiteral("Width"), QRect(24, 400, 49, 25), groupFont,
                      kCyanText);
  textresw = named(new QLineEdit(this), "textresw", QRect(80, 400, 65, 22));
  handresbt = makeButton(this, "handresbt", QStringLiteral("Preview"), QRect(160, 376, 81, 25), look);
  handresbt->setToolTip(QStringLiteral("Preview and Apply"));
  handresbt->setProperty("iconhighlite", true);

  // Fit in: the size the result must meet, on the Width row below Preview.
  fitIn = named(new QCheckBox(this), "fitIn", QRect(150, 406, 17, 17));
  setCheckBoxBackColor(fitIn, QColor(50, 50, 50));
  fitLabel = makeLabel(this, "fitLabel", QStringLiteral("Fit in"), QRect(168, 406, 32, 17), groupFont, kCyanText);
  fitLabel->setBuddy(fitIn);
  // Defaults to 25, meaning 25,000,000 bytes by the tip's definition.
  fitMegabytes = named(new QLineEdit(QStringLiteral("25"), this), "fitMegabytes", QRect(200, 404, 32, 22));
  // The box starts unchecked, so the amount starts disabled. The toggled connection below keeps
  // the two in step from then on.
  fitMegabytes->setEnabled(false);
  fitUnit = makeLabel(this, "fitUnit", QStringLiteral("MB"), QRect(234, 406, 20, 17), groupFont, kCyanText);
  fitUnit->setBuddy(fitMegabytes);
  const QString fitTip =
      QStringLiteral("Keep the converted file within this many megabytes (1 MB = 1,000,000 bytes)");
  // All four parts of the row carry the same tip, so hovering anywhere on it explains it.
  for (QWidget* part : {static_cast<QWidget*>(fitIn), static_cast<QWidget*>(fitLabel),
                        static_cast<QWidget*>(fitMegabytes), static_cast<QWidget*>(fitUnit)})
    part->setToolTip(fitTip);
  connect(fitIn, &QCheckBox::toggled, fitMegabytes, &QWidget::setEnabled);
}

void Form1::makeRightPanel() {
  // Both size sliders run from 0 to 100 and start in the middle at 50.
  wslide = makeSlider(this, "wslide", Qt::Horizontal, QRect(326, 56, 336, 16), 0, 100, 50,
                      "Horizontal shrinking/enlarging slider");
  hslide = makeSlider(this, "hslide", Qt::Vertical, QRect(298, 82, 16, 257), 0, 100, 50,
                      "Vertical shrinking/enlarging slider");
  Picture2 = makePictureBox(this, "Picture2", QRect(326, 82, 240, 200));
  Picture2->setToolTip(
      QStringLiteral("Preview Area: shows a preview in-scale image of the actual video"));
  setBackColor(Picture2, Qt::black);
  // The time bar starts at 1, its minimum, and runs to 100.
  tslide = makeSlider(this, "tslide", Qt::Horizontal, QRect(298, 376, 321, 22), 1, 100, 1,
                      "Time bar: move to select a different video time");
  // Paging by a few seconds means nothing on a long video: a click on the
  // time bar goes to the second under the pointer.
  auto* jumpStyle = new JumpClickStyle();
  // QWidget::setStyle does not take ownership of the style, so the style is parented to the slider
  // to be deleted with it.
  jumpStyle->setParent(tslide);
  tslide->setStyle(jumpStyle);
  Label5 = makeLabel(this, "Label5", QStringLiteral("00:00:00"), QRect(624, 384, 57, 17),
                     windowFont("MS Sans Serif", 8.25), QColor(255, 255, 0),
                     Qt::AlignHCenter | Qt::AlignTop);

  const QFont optionFont = windowFont("Sansation", 9, true);
  // Both switches start checked. Command9_Click reads them, together with flvyes, to choose the
  // option set; a partial state reads as greyed.
  Check1 = named(new QCheckBox(this), "Check1", QRect(336, 432, 17, 17));
  setCheckBoxBackColor(Check1, QColor(50, 50, 50));
  Check1->setChecked(true);
  Label12 = makeLabel(this, "Label12", QStringLiteral("Enhance Audio  (recommended)"),
                      QRect(368, 432, 209, 17), optionFont, kCyanText);
  Check2 = named(new QCheckBox(this), "Check2", QRect(336, 456, 17, 17));
  setCheckBoxBackColor(Check2, QColor(50, 50, 50));
  QPalette check2Palette = Check2->palette();
  check2Palette.setColor(QPalette::WindowText, QColor(64, 64, 64));
  // Check2 alone gets dark grey for its WindowText.
  Check2->setPalette(check2Palette);
  Check2->setChecked(true);
  Label13 = makeLabel(this, "Label13", QStringLiteral("Force Windows Media compatibility"),
                      QRect(368, 456, 249, 17), optionFont, kCyanText);
}

void Form1::makeParkedSupport() {
  // Hidden and parked. Command9_Click does nothing while it is empty, so a video must have filled
  // it in before Resize runs.
  txturl = named(new QLineEdit(this), "txturl", parked(1, 0, 240, 20));
  txturl->setFont(windowFont("Tahoma", 8.25));
  setBackColor(txturl, QColor(192, 255, 255));
  setTextColor(txturl, QColor(0, 0, 128));
  txturl->hide();

  const QFont plain = windowFont("MS Sans Serif", 8.25);
  textvid = makeLabel(this, "textvid", QString(), parked(1, 1, 240, 17), plain, Qt::black);
  // The video text stays on one line, unlike the other labels.
  textvid->setWordWrap(false);
  vidtitle = makeLabel(this, "vidtitle", QString(), parked(1, 2, 240, 17), plain, Qt::black);
  vidresw = makeLabel(this, "vidresw", QString(), parked(1, 3, 60, 17), plain, Qt::black);
  vidresw->hide();
  vidresh = makeLabel(this, "vidresh", QString(), parked(1, 4, 60, 17), plain, Qt::black);
  vidresh->hide();
  SB2 = makeLabel(this, "SB2", QString(), parked(1, 5, 240, 17), plain, QColor(0, 255, 255),
                  Qt::AlignHCenter | Qt::AlignTop);
  SB2->hide();

  Picture1 = makePictureBox(this, "Picture1", parked(2, 0, 64, 48));
  Picture1->hide();
  Picture3 = makePictureBox(this, "Picture3", parked(2, 2, 64, 48));
  Picture3->hide();
  Image1b = makePictureBox(this, "Image1b", parked(2, 4, 64, 48));
  // The two roll pictures are kept in pb[0] and pb[1]. setRollPicture copies the one at an index
  // into pbox and ignores indexes outside pb.
  const QImage roll0 = artwork("roll0").toImage();
  const QImage roll1 = artwork("roll1").toImage();
  // Both roll boxes share the object name "pb" and differ only in their Index property.
  pb[0] = makePictureBox(this, "pb", parked(0, 5, 25, 24));
  pb[0]->setProperty("Index", 0);
  pb[0]->setPicture(roll0);
  pb[0]->hide();
  pb[1] = makePictureBox(this, "pb", parked(0, 6, 25, 24));
  pb[1]->setProperty("Index", 1);
  pb[1]->setPicture(roll1);
  pb[1]->hide();
  pbox = makePictureBox(this, "pbox", parked(0, 7, 25, 24));
  // pbox starts on the second roll picture.
  pbox->setPicture(roll1);

  // Its item clicks run File1_Click, although it is parked.
  File1 = named(new QListWidget(this), "File1", parked(2, 6, 160, 100));
  Dir1 = makeLabel(this, "Dir1", QString(), parked(1, 6, 240, 17), plain, Qt::black);

  Text1 = named(new QLineEdit(QStringLiteral("Text1"), this), "Text1", parked(1, 7, 120, 20));
  Command7 = named(new QPushButton(QStringLiteral("Command7"), this), "Command7",
                   parked(1, 8, 100, 24));
  Label1 = makeLabel(this, "Label1", QStringLiteral("Progress: 0%"), parked(1, 9, 120, 17),
                     windowFont("MS Sans Serif", 8.25, true), Qt::white);
  Label2 = makeLabel(this, "Label2", QStringLiteral("Video File Path:"), parked(1, 10, 120, 17),
                     plain, Qt::black);
  Label3 = makeLabel(this, "Label3", QStringLiteral("Selected Video:"), parked(1, 11, 120, 17),
                     plain, Qt::black);
  Label6 = makeLabel(this, "Label6", QStringLiteral("Label6"), parked(1, 12, 120, 17), plain,
                     Qt::black);
  Image1a = makeImage(this, "Image1a", parked(0, 8, 32, 32));
  // Parked, yet its click is still wired to log_Click.
  log = makeImage(this, "log", parked(0, 9, 147, 21), artwork("log"));
}

void Form1::makeParkedPanels() {
  const QFont tahoma = windowFont("Tahoma", 8.25);
  // These buttons have click handlers, but being parked they can be reached only by code.
  Command2 = named(new QPushButton(QStringLiteral("File select"), this), "Command2",
                   parked(3, 0, 80, 24));
  Command3 = named(new QPushButton(QStringLiteral("Computer "), this), "Command3",
                   parked(3, 1, 80, 24));
  Command4 = named(new QPushButton(QStringLiteral("Mobile"), this), "Command4",
                   parked(3, 2, 80, 24));
  // All three parked panel buttons use Tahoma 8.25.
  for (QPushButton* button : {Command2, Command3, Command4}) button->setFont(tahoma);

  Combo1 = named(new QComboBox(this), "Combo1", parked(3, 3, 220, 22));
  setBackColor(Combo1, QColor(192, 255, 255));
  setTextColor(Combo1, QColor(0, 0, 192));
  Combo2 = named(new QComboBox(this), "Combo2", parked(3, 4, 220, 22));
  setBackColor(Combo2, QColor(192, 255, 255));
  setTextColor(Combo2, QColor(0, 0, 128));
  chkComputer = named(new QCheckBox(QStringLiteral("Activate conversion"), this), "chkComputer",
                      parked(3, 5, 160, 20));
  setTextColor(chkComputer, kCyanText);
  chkMobile = named(new QCheckBox(QStringLiteral("Activate conversion"), this), "chkMobile",
                    parked(3, 6, 160, 20));
  setTextColor(chkMobile, kCyanText);

  Command1 = makeButton(this, "Command1", QStringLiteral("Video Download"), parked(3, 7, 160, 30),
                        downloadButtonLook());
  cmdCancel = makeButton(this, "cmdCancel", QStringLiteral("Cancel"), parked(3, 8, 100, 30),
                         cancelButtonLook());
  // The download panel's bar uses a resource image over a dark blue background.
  pb1 = makeProgressBar(this, "pb1", parked(3, 9, 483, 27));
  pb1->setStyleSheet(QStringLiteral(
      "QProgressBar { border: none; background: rgb(0, 0, 128); color: white; }"
      "QProgressBar::chunk { background: rgb(0, 192, 192);"
      " border-image: url(:/kestrelix/pb1_bar.png) 0 0 0 0 stretch stretch; }"));
  // Each of these buttons takes a look of its own rather than the command look.
  Command8 = makeButton(this, "Command8", QStringLiteral("Save Image Settings"),
                        parked(3, 11, 160, 24), saveButtonLook());
}

// Tab walks the visible controls in reading order: the title bar from left to
// right, the left column from top to bottom, then the preview panel with its
// sliders and the output switches. Parked controls are never seen, so the
// keyboard never lands on them either.
void Form1::setKeyboardOrder() {
  // A direct child whose geometry does not meet the client rectangle loses focus, and so do all
  // its descendants, such as a combo box's inner widgets. Anything made with parked() starts at x
  // = 720 and never meets it; a control partly inside keeps its focus policy.
  const QRect client(0, 0, kClientWidth, kClientHeight);
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (client.intersects(child->geometry())) continue;
    child->setFocusPolicy(Qt::NoFocus);
    for (QWidget* inner : child->findChildren<QWidget*>()) inner->setFocusPolicy(Qt::NoFocus);
  }

  // Names and descriptions for the controls whose own text does not say what they are: pictures,
  // bare edits, sliders and check boxes with no caption of their own.
  const struct {
    QWidget* control;
    const char* name;
    const char* description;
  } described[] = {
      {Image2, "Help and how-to", "Opens Kestrelix's help page in the browser"},
      {Image6, "Minimise", "Minimises the Kestrelix window"},
      {Image7, "Close", "Closes Kestrelix and ends its conversions"},
      {textresh, "Height", "Height of the converted video in pixels"},
      {textresw, "Width", "Width of the converted video in pixels"},
      {wslide, "Width slider", "Horizontal shrinking/enlarging slider"},
      {hslide, "Height slider", "Vertical shrinking/enlarging slider"},
      {tslide, "Time bar", "Time bar: move to select a different video time"},
      {fitIn, "Fit in", "Keeps the converted file within the megabytes in the box that follows"},
      {fitMegabytes, "Fit in megabytes", "The size the converted file must fit in; 1 MB = 1,000,000 bytes"},
      {Check1, "Enhance Audio  (recommended)",
       "With the other switch, chooses how the result is encoded"},
      {Check2, "Force Windows Media compatibility",
       "With the other switch, chooses how the result is encoded"},
  };
  for (const auto& entry : described) {
    entry.control->setAccessibleName(QString::fromUtf8(entry.name));
    entry.control->setAccessibleDescription(QString::fromUtf8(entry.description));
  }
  // The pictures are controls too; a mouse click leaves the focus where it was.
  for (QWidget* picture : {static_cast<QWidget*>(Image2), static_cast<QWidget*>(Image6),
                           static_cast<QWidget*>(Image7)})
    picture->setFocusPolicy(Qt::TabFocus);

  // The order is chained in pairs: the first step links Image2 to Image6, and the last links
  // Check1 to Check2, sixteen links in all.
  const std::array<QWidget*, 17> order{Image2,   Image6,   Image7,    Command6, Command9,     stop,
                                       Command5, textresh, textresw,  handresbt, fitIn, fitMegabytes,
                                       wslide,   hslide,   tslide,    Check1,   Check2};
  for (std::size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

// Every wired handler goes through here, so once the window is closing no click, timer or slider
// handler runs.
void Form1::dispatch(void (Form1::*handler)()) {
  if (!isClosing()) (this->*handler)();
}

// The sliders' click runs on the user's own actions only; see SliderClick.
void Form1::wireSliderClick(QSlider* slider, void (Form1::*handler)()) {
  // The callback carries the handler's pointer, so one helper serves all three sliders.
  new SliderClick(slider, [this, handler] { dispatch(handler); });
}

void Form1::connectEvents() {
  // Wires a button's clicked signal to a handler through dispatch.
  const auto onClick = [this](QAbstractButton* button, void (Form1::*handler)()) {
    connect(button, &QAbstractButton::clicked, this, [this, handler] { dispatch(handler); });
  };
  onClick(Command6, &Form1::Command6_Click);
  onClick(Command9, &Form1::Command9_Click);
  onClick(stop, &Form1::stop_Click);
  onClick(Command5, &Form1::Command5_Click);
  onClick(handresbt, &Form1::handresbt_Click);
  onClick(Command1, &Form1::Command1_Click);
  onClick(cmdCancel, &Form1::cmdCancel_Click);
  onClick(Command2, &Form1::Command2_Click);
  onClick(Command3, &Form1::Command3_Click);
  onClick(Command4, &Form1::Command4_Click);
  // Command7 and Command8 have no click behaviour.

  // A check box's click follows every change of its value, the program's own
  // included: toggled (not clicked) carries exactly that.
  connect(chkComputer, &QCheckBox::toggled, this, [this] { dispatch(&Form1::chkComputer_Click); });
  connect(chkMobile, &QCheckBox::toggled, this, [this] { dispatch(&Form1::chkMobile_Click); });

  // Slider clicks: actionTriggered for keys and track presses, sliderReleased
  // for the end of a drag, the wheel through an event filter; all queued, so
  // the handler reads the applied value, and none for the program's setValue.
  wireSliderClick(wslide, &Form1::wslide_Click);
  // The height slider and then the time bar get the same wiring.
  wireSliderClick(hslide, &Form1::hslide_Click);
  wireSliderClick(tslide, &Form1::tslide_Click);
  // Dragging the time bar has its own wiring beside the click.
  wireTimeBarDrag();

  // The minimise picture minimises on click and switches to its hover picture on mouse move; the
  // close picture below works the same way.
  connect(Image6, &ClickableImage::clicked, this, [this] { dispatch(&Form1::Image6_Click); });
  connect(Image6, &ClickableImage::mouseMoved, this, [this] { dispatch(&Form1::Image6_MouseMove); });
  connect(Image7, &ClickableImage::clicked, this, [this] { dispatch(&Form1::Image7_Click); });
  connect(Image7, &ClickableImage::mouseMoved, this, [this] { dispatch(&Form1::Image7_MouseMove); });
  connect(Image2, &ClickableImage::clicked, this, [this] { dispatch(&Form1::Image2_Click); });
  connect(log, &ClickableImage::clicked, this, [this] { dispatch(&Form1::log_Click); });

  connect(File1, &QListWidget::itemClicked, this, [this] { dispatch(&Form1::File1_Click); });
  // Each timeout runs through dispatch like any click.
  connect(time1, &QTimer::timeout, this, [this] { dispatch(&Form1::time1_Timer); });

  // The session's end or any other quit of the application runs the final
  // clean-up too.
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { Form_Terminate(); });
}

// The window colour is painted first, so the area is never left unpainted. Only a paint that finds
// the picture still empty reads the decode; from then on the kept image is drawn at the origin.
void Form1::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Window));
  if (background_.isNull() && backgroundDecode_.valid()) background_ = backgroundDecode_.get();
  if (!background_.isNull()) painter.drawImage(0, 0, background_);
}

}  // namespace kx
