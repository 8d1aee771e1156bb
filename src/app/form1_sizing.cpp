// SPDX-License-Identifier: GPL-3.0-or-later
// The target size: the width and height sliders and the typed size with its
// Preview button. Both rescale the preview area from the base preview.

#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <optional>

#include "app/form1.h"
#include "app/picture_box.h"
#include "common/number_text.h"
#include "sizing/target_size.h"

namespace kx {
namespace {

const QString kKeepWithinRange =
    QStringLiteral("Please keep these value within the double or the half of the original size");
const QString kWidthNotPreviewable = QString::fromStdString(sideOutOfRangeMessage("width", kSmallestPreviewedSide));
const QString kHeightNotPreviewable = QString::fromStdString(sideOutOfRangeMessage("height", kSmallestPreviewedSide));

std::optional<std::int16_t> numberIn(const QString& text) { return textToInt16(text.toStdString()); }

// A typed size that can be previewed: a number that rounds to
// kSmallestPreviewedSide or more (16 bits hold no more than the largest).
std::optional<std::int16_t> typedSize(const QLineEdit& box) {
  const auto size = numberIn(box.text());
  if (!size || *size < kSmallestPreviewedSide) return std::nullopt;
  return size;
}

}  // namespace

void Form1::wslide_Click() {
  const std::int32_t v = wslide->value();
  if (!txturl->text().isEmpty()) scaleframew(v);
  textreswcalc(v);
}

void Form1::hslide_Click() {
  const std::int32_t v = hslide->value();
  if (!txturl->text().isEmpty()) scaleframeh(v);
  textreshcalc(v);
}

void Form1::scaleframew(std::int32_t wvalue) {
  Picture2->setLogicalSize(sliderPreviewSize(Picture3->logicalWidth(), wvalue),
                           Picture2->logicalHeight());
  scaleimagew();
}

void Form1::scaleframeh(std::int32_t hvalue) {
  Picture2->setLogicalSize(Picture2->logicalWidth(),
                           sliderPreviewSize(Picture3->logicalHeight(), hvalue));
  scaleimageh();
}

// An original size that is no number (a width cut as ", 64") or a result
// beyond 16 bits leaves the box as it is.
void Form1::textreswcalc(std::int32_t value) {
  if (vidresw->text().isEmpty()) return;
  const auto original = numberIn(vidresw->text());
  if (!original) return;
  if (const auto target = sliderTargetSize(value, *original))
    textresw->setText(QString::number(*target));
}

void Form1::textreshcalc(std::int32_t value) {
  if (vidresh->text().isEmpty()) return;
  const auto original = numberIn(vidresh->text());
  if (!original) return;
  if (const auto target = sliderTargetSize(value, *original))
    textresh->setText(QString::number(*target));
}

void Form1::handresbt_Click() {
  if (txturl->text().isEmpty()) return;
  const auto tw = typedSize(*textresw);
  if (!tw) {
    tell(kWidthNotPreviewable);
    return;
  }
  const auto th = typedSize(*textresh);
  if (!th) {
    tell(kHeightNotPreviewable);
    return;
  }
  // Without a numeric original there is nothing to compare or scale by.
  const auto ow = numberIn(vidresw->text());
  const auto oh = numberIn(vidresh->text());
  if (!ow || !oh) return;

  // Only a warning: the typed numbers stay and are previewed all the same.
  if (!withinManualRange(*ow, *tw) || !withinManualRange(*oh, *th)) tell(kKeepWithinRange);
  if (isClosing()) return;

  const auto w = manualPreviewStep(*ow, *tw);
  const auto h = manualPreviewStep(*oh, *th);
  if (w) scaleframewm(*w);
  if (h) scaleframehm(*h);
}

void Form1::scaleframewm(std::int32_t wvalue) {
  Picture2->setLogicalSize(manualPreviewSize(Picture3->logicalWidth(), wvalue),
                           Picture2->logicalHeight());
  scaleimagew();
}

void Form1::scaleframehm(std::int32_t hvalue) {
  Picture2->setLogicalSize(Picture2->logicalWidth(),
                           manualPreviewSize(Picture3->logicalHeight(), hvalue));
  scaleimageh();
}

}  // namespace kx
