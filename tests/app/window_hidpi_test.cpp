// SPDX-License-Identifier: GPL-3.0-or-later
// The artwork on a display at a scale factor of 2 (this program runs with
// QT_SCALE_FACTOR=2): every picture has a set drawn at twice the pixels, the
// window keeps its layout in its own units, and what it shows of the pictures
// are the fine pixels themselves, not the plain set enlarged.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/artwork.h"
#include "app/clickable_image.h"
#include "app/picture_box.h"
#include <QProgressBar>
#include "window_fixture.h"

namespace {

using kxtest::ui;

QString assetsFolder() { return QString::fromLocal8Bit(std::getenv("KX_SOURCE_DIR")) + "/assets"; }

QStringList plainPictures() {
  QStringList names;
  for (const QString& file : QDir(assetsFolder()).entryList({"*.png"}, QDir::Files, QDir::Name))
    if (!file.contains('@')) names.push_back(file.chopped(4));
  return names;
}

// Largest difference of any channel between two images of one size.
int largestDifference(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_ARGB32);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32);
  int worst = 0;
  for (int row = 0; row < x.height(); ++row)
    for (int col = 0; col < x.width(); ++col) {
      const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
      worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                        std::abs(qBlue(p) - qBlue(q))});
    }
  return worst;
}

TEST(HighDpiArtwork, EveryPictureHasATwiceAsLargeSetInTheProgram) {
  const QStringList names = plainPictures();
  ASSERT_GE(names.size(), 1);
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    const QImage plain(assetsFolder() + "/" + name + ".png");
    const QImage fine(assetsFolder() + "/" + name + "@2x.png");
    ASSERT_FALSE(plain.isNull());
    ASSERT_FALSE(fine.isNull()) << "no @2x picture beside it";
    EXPECT_EQ(fine.size(), plain.size() * 2);
    // Drawn again, not enlarged: an enlarged copy repeats every pixel in
    // 2 x 2 blocks.
    EXPECT_GT(largestDifference(fine, plain.scaled(plain.size() * 2)), 8);

    // The program carries the set and hands it out at this display's ratio.
    const QPixmap shown = kx::artwork(name.toLatin1().constData());
    EXPECT_EQ(shown.devicePixelRatio(), 2.0);
    EXPECT_EQ(shown.size(), fine.size());
    EXPECT_EQ(shown.deviceIndependentSize().toSize(), plain.size());
    // Compared as a pixmap holds it: translucent pixels are stored
    // premultiplied, which may round a channel by one either way.
    EXPECT_EQ(largestDifference(shown.toImage(), QPixmap::fromImage(fine).toImage()), 0);
  }
}

TEST(HighDpiArtwork, WindowKeepsItsLayoutAndShowsTheFinePixels) {
  ASSERT_EQ(qGuiApp->devicePixelRatio(), 2.0) << "run with QT_SCALE_FACTOR=2";
  kxtest::WindowFixture window(kxtest::makeAppFolder("hidpi", false));
  kx::Form1& form = window.form();
  form.show();
  kxtest::drainEvents();
  EXPECT_EQ(form.size(), QSize(698, 489));
  EXPECT_EQ(ui(form).Image7->geometry(), QRect(664, 5, 18, 18));
  EXPECT_EQ(ui(form).pb[0]->size(), QSize(25, 24)) << "a picture box takes the picture's size in window units";

  const QImage shot = form.grab().toImage();
  ASSERT_EQ(shot.size(), QSize(1396, 978));
  const QImage background(assetsFolder() + "/background@2x.png");
  // The title bar's mark and name: nothing lies over them but the background.
  const QRect title(0, 0, 560, 76);
  EXPECT_LE(largestDifference(shot.copy(title), background.copy(title)), 1);

  // The close picture over the background.
  const QRect close(1328, 10, 36, 36);
  QImage expected = background.copy(close).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  {
    QPainter painter(&expected);
    painter.drawImage(0, 0, QImage(assetsFolder() + "/imxoff@2x.png"));
  }
  EXPECT_LE(largestDifference(shot.copy(close), expected), 2);
}

// Mean difference of all channels between two images of one size.
double meanDifference(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_ARGB32);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32);
  double sum = 0;
  for (int row = 0; row < x.height(); ++row)
    for (int col = 0; col < x.width(); ++col) {
      const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
             std::abs(qBlue(p) - qBlue(q));
    }
  return sum / (3.0 * x.width() * x.height());
}

// The progress bar's fill is a style sheet picture: the style sheet must take
// the fine set as well. A full bar shows the bar picture stretched over it.
TEST(HighDpiArtwork, ProgressBarFillComesFromTheFineSet) {
  kxtest::WindowFixture window(kxtest::makeAppFolder("hidpi_bar", false));
  kx::Form1& form = window.form();
  form.show();
  ui(form).pb2->setValue(100);
  kxtest::drainEvents();
  const QImage bar = ui(form).pb2->grab().toImage();
  ASSERT_EQ(bar.size(), QSize(418, 34));
  // Rows above and below the centred "100%" text.
  const QRect band(40, 0, 338, 34);
  const auto stretched = [&](const char* file) {
    return QImage(assetsFolder() + "/" + file)
        .scaled(bar.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .copy(band);
  };
  const double fromFine = meanDifference(bar.copy(band), stretched("pb2_bar@2x.png"));
  const double fromPlain = meanDifference(bar.copy(band), stretched("pb2_bar.png"));
  EXPECT_LT(fromFine, fromPlain) << "fine " << fromFine << ", plain " << fromPlain;
}

}  // namespace
