// Draws Kestrelix's artwork (background, title-bar pictures, progress bar
// bitmaps, rolling pictures, wordmark, icon) into PNG files. The committed
// PNGs come from this program; run assets/regenerate.sh after changing it.
// Every picture comes twice: name.png, and name@2x.png drawn again at twice
// the pixels for displays at a scale factor of 2 (not an enlarged copy).
//
// Style: a dark slate window with a cyan accent, blue command faces and grey
// group frames, drawn with soft vertical gradients.

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSvgGenerator>

#include <cstdio>

namespace {

const QColor kAccent(128, 255, 255);
const QColor kBlue(32, 103, 208);
const QColor kBlueLight(80, 153, 233);

// The pixels per unit of the set being drawn (1 or 2). The drawing code works
// in the window's units; a canvas of `scale` times the pixels with that device
// pixel ratio makes every painter on it draw the same picture finer.
int scale = 1;

QImage canvas(int w, int h) {
  QImage image(w * scale, h * scale, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::transparent);
  return image;
}

QFont font(double points, bool bold, const char* family = "DejaVu Sans") {
  QFont f{QString::fromLatin1(family)};
  f.setPointSizeF(points);
  f.setBold(bold);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

// The mark: a kestrel's wing sweeping over a frame whose corner is being
// pulled outward (the resize).
void drawMark(QPainter& p, const QRectF& box) {
  p.save();
  p.translate(box.topLeft());
  p.scale(box.width() / 32.0, box.height() / 32.0);
  QLinearGradient face(0, 0, 0, 32);
  face.setColorAt(0, kBlueLight);
  face.setColorAt(1, kBlue.darker(120));
  QPainterPath tile;
  tile.addRoundedRect(QRectF(1, 1, 30, 30), 7, 7);
  p.fillPath(tile, face);
  p.setPen(QPen(QColor(176, 237, 255, 160), 1));
  p.drawPath(tile);
  // the frame
  p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(7, 11, 14, 12));
  // the pulled corner
  p.setPen(QPen(kAccent, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLine(QPointF(17, 19), QPointF(25, 26));
  p.drawPolyline(QPolygonF({QPointF(20, 26.5), QPointF(25.5, 26.5), QPointF(25.5, 21)}));
  // the wing
  QPainterPath wing;
  wing.moveTo(6, 9);
  wing.cubicTo(12, 3, 20, 3, 27, 6);
  wing.cubicTo(21, 6, 16, 8, 13, 12);
  wing.cubicTo(11, 10, 8, 9, 6, 9);
  p.fillPath(wing, QColor(255, 255, 255, 235));
  p.restore();
}

QImage background() {
  QImage image = canvas(700, 490);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);

  QLinearGradient body(0, 0, 0, 490);
  body.setColorAt(0, QColor(52, 57, 68));
  body.setColorAt(1, QColor(30, 33, 40));
  p.fillRect(image.rect(), body);

  // title bar
  QLinearGradient title(0, 0, 0, 40);
  title.setColorAt(0, QColor(30, 36, 48));
  title.setColorAt(1, QColor(18, 21, 28));
  p.fillRect(QRect(0, 0, 700, 40), title);
  QLinearGradient glow(0, 0, 700, 0);
  glow.setColorAt(0, QColor(128, 255, 255, 0));
  glow.setColorAt(0.5, QColor(128, 255, 255, 150));
  glow.setColorAt(1, QColor(128, 255, 255, 0));
  p.fillRect(QRect(0, 39, 700, 1), glow);

  drawMark(p, QRectF(10, 6, 26, 26));
  p.setFont(font(13, true));
  p.setPen(Qt::white);
  p.drawText(QRectF(44, 5, 140, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Kestrelix"));
  p.setFont(font(7.5, false));
  p.setPen(QColor(150, 170, 190));
  p.drawText(QRectF(45, 24, 200, 12), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("video resizer"));

  // the help link under the hot area at (304, 16, 129, 17)
  p.setPen(QPen(kAccent, 1.3));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(306.5, 17.5, 14, 14));
  p.setFont(font(7.5, true));
  p.drawText(QRectF(306.5, 17.5, 14, 14), Qt::AlignCenter, QStringLiteral("?"));
  p.setFont(font(8, false));
  p.setPen(QColor(200, 235, 245));
  p.drawText(QRectF(326, 16, 107, 17), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Help & how-to"));

  // group panels under the frames the window draws
  const auto panel = [&p](const QRectF& r, const char* heading) {
    QLinearGradient fill(r.topLeft(), r.bottomLeft());
    fill.setColorAt(0, QColor(66, 72, 86, 200));
    fill.setColorAt(1, QColor(44, 48, 58, 200));
    p.fillRect(r, fill);
    p.fillRect(QRectF(r.left(), r.top(), r.width(), 1), QColor(255, 255, 255, 28));
    if (heading) {
      p.setFont(font(6.5, true));
      p.setPen(QColor(128, 255, 255, 140));
      p.drawText(QRectF(r.right() - 124, r.top() + 3, 120, 10), Qt::AlignRight | Qt::AlignVCenter,
                 QString::fromLatin1(heading));
    }
  };
  panel(QRectF(16, 48, 241, 177), nullptr);
  panel(QRectF(16, 240, 241, 73), "VIDEO");
  panel(QRectF(16, 328, 241, 105), nullptr);
  panel(QRectF(288, 48, 401, 361), nullptr);
  panel(QRectF(288, 424, 401, 57), "OUTPUT");

  // the preview well behind the preview area (326, 82, 240, 200)
  p.fillRect(QRectF(324, 80, 244, 204), QColor(12, 14, 18));
  p.setPen(QPen(QColor(128, 255, 255, 60), 1));
  p.drawRect(QRectF(323.5, 79.5, 244, 204));
  // the scale hint beside the preview
  p.setFont(font(7, false));
  p.setPen(QColor(170, 185, 200));
  p.drawText(QRectF(578, 90, 104, 60), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
             QStringLiteral("Drag the sliders to set the new width and height."));
  p.drawText(QRectF(578, 230, 104, 50), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
             QStringLiteral("Move the time bar to preview another moment."));
  p.setFont(font(6.5, true));
  p.setPen(QColor(128, 255, 255, 140));
  p.drawText(QRectF(298, 358, 200, 14), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("TIME"));

  // the window's own edge
  p.setPen(QPen(QColor(90, 100, 118), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(0.5, 0.5, 697, 488));
  return image;
}

QImage titleButton(bool close, bool hovered) {
  QImage image = canvas(18, 18);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath face;
  face.addRoundedRect(QRectF(0.5, 0.5, 17, 17), 4, 4);
  if (hovered) {
    const QColor top = close ? QColor(236, 86, 76) : kBlueLight;
    QLinearGradient fill(0, 0, 0, 18);
    fill.setColorAt(0, top.lighter(115));
    fill.setColorAt(1, top.darker(115));
    p.fillPath(face, fill);
  } else {
    p.fillPath(face, QColor(255, 255, 255, 22));
    p.setPen(QPen(QColor(255, 255, 255, 40), 1));
    p.drawPath(face);
  }
  p.setPen(QPen(hovered ? Qt::white : QColor(190, 205, 220), 1.8, Qt::SolidLine, Qt::RoundCap));
  if (close) {
    p.drawLine(QPointF(5.5, 5.5), QPointF(12.5, 12.5));
    p.drawLine(QPointF(12.5, 5.5), QPointF(5.5, 12.5));
  } else {
    p.drawLine(QPointF(5, 12), QPointF(13, 12));
  }
  return image;
}

QImage bar(int w, int h, QColor top, QColor bottom) {
  QImage image = canvas(w, h);
  QPainter p(&image);
  QLinearGradient fill(0, 0, 0, h);
  fill.setColorAt(0, top.lighter(130));
  fill.setColorAt(0.45, top);
  fill.setColorAt(0.55, bottom);
  fill.setColorAt(1, bottom.darker(110));
  p.fillRect(image.rect(), fill);
  // fine diagonal stripes give the bar some motion
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(255, 255, 255, 34), h / 3.0));
  for (int x = -h; x < w + h; x += h) p.drawLine(QPointF(x, h), QPointF(x + h, 0));
  p.fillRect(QRect(0, 0, w, 1), QColor(255, 255, 255, 90));
  return image;
}

QImage rolling(int phase) {
  QImage image = canvas(25, 24);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF centre(12.5, 12);
  for (int i = 0; i < 8; ++i) {
    const bool lit = (i % 2) == phase;
    p.save();
    p.translate(centre);
    p.rotate(i * 45.0);
    p.setPen(QPen(lit ? kAccent : QColor(90, 110, 130), 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(0, -5), QPointF(0, -9.5));
    p.restore();
  }
  return image;
}

QImage wordmark() {
  QImage image = canvas(147, 21);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  drawMark(p, QRectF(1, 1, 19, 19));
  p.setFont(font(10, true));
  p.setPen(Qt::white);
  p.drawText(QRectF(25, 0, 80, 21), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Kestrelix"));
  p.setFont(font(6.5, false));
  p.setPen(kAccent);
  p.drawText(QRectF(96, 0, 50, 21), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("help"));
  return image;
}

QImage icon() {
  QImage image = canvas(32, 32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  drawMark(p, QRectF(0, 0, 32, 32));
  return image;
}

bool save(const QImage& image, const QString& folder, const char* name) {
  const QString suffix = scale == 1 ? QString() : QStringLiteral("@%1x").arg(scale);
  const QString path =
      folder + QLatin1Char('/') + QString::fromLatin1(name) + suffix + QStringLiteral(".png");
  if (!image.save(path)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

// The desktop's icons for the installed program: the mark at the hicolor
// theme's sizes, and once more as SVG for the scalable size.
bool saveDesktopIcons(const QString& assets) {
  const QString folder = assets + QStringLiteral("/desktop");
  if (!QDir().mkpath(folder)) return false;
  bool ok = true;
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
    QImage image = canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    drawMark(p, QRectF(0, 0, size, size));
    p.end();
    ok &= save(image, folder, QStringLiteral("kestrelix-%1").arg(size).toLatin1().constData());
  }
  QSvgGenerator svg;
  svg.setFileName(folder + QStringLiteral("/kestrelix.svg"));
  svg.setSize(QSize(256, 256));
  svg.setViewBox(QRectF(0, 0, 256, 256));
  svg.setTitle(QStringLiteral("Kestrelix"));
  svg.setDescription(QStringLiteral("The Kestrelix mark"));
  QPainter p;
  if (!p.begin(&svg)) {
    std::fprintf(stderr, "cannot write %s/kestrelix.svg\n", qPrintable(folder));
    return false;
  }
  p.setRenderHint(QPainter::Antialiasing);
  drawMark(p, QRectF(0, 0, 256, 256));
  return p.end() && ok;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  bool ok = true;
  for (const int pixels : {1, 2}) {
    scale = pixels;
    ok &= save(background(), folder, "background");
    ok &= save(titleButton(false, false), folder, "imdashoff");
    ok &= save(titleButton(false, true), folder, "imdashon");
    ok &= save(titleButton(true, false), folder, "imxoff");
    ok &= save(titleButton(true, true), folder, "imxon");
    ok &= save(bar(400, 20, QColor(96, 226, 240), QColor(36, 150, 205)), folder, "pb2_bar");
    ok &= save(bar(483, 27, QColor(0, 210, 210), QColor(0, 150, 160)), folder, "pb1_bar");
    ok &= save(rolling(0), folder, "roll0");
    ok &= save(rolling(1), folder, "roll1");
    ok &= save(wordmark(), folder, "log");
    ok &= save(icon(), folder, "icon32");
  }
  scale = 1;
  ok &= saveDesktopIcons(folder);
  return ok ? 0 : 1;
}
