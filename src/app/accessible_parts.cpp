// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/accessible_parts.h"

#include <QAccessibleWidget>

namespace kx {
namespace {

// The window's children, less those parked outside its client area: they are
// clipped away from sight, so assistive technology is not shown them either.
// Decided at each question from their places, which may be set after their
// interfaces are made.
class AccessibleClientArea : public QAccessibleWidget {
 public:
  explicit AccessibleClientArea(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

  int childCount() const override { return static_cast<int>(inClientArea().size()); }
  QAccessibleInterface* child(int index) const override {
    const QList<QWidget*> children = inClientArea();
    if (index < 0 || index >= children.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(children[index]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child) return -1;
    return static_cast<int>(inClientArea().indexOf(qobject_cast<QWidget*>(child->object())));
  }

 private:
  QList<QWidget*> inClientArea() const {
    QList<QWidget*> children;
    const QRect client = widget()->rect();
    for (QObject* object : widget()->children()) {
      auto* child = qobject_cast<QWidget*>(object);
      if (child && !child->isWindow() && client.intersects(child->geometry())) children.append(child);
    }
    return children;
  }
};

QAccessibleInterface* accessibleFor(const QString& className, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  if (className == QLatin1String("kx::Form1")) return new AccessibleClientArea(widget);
  if (className == QLatin1String("kx::PanelFrame")) return new QAccessibleWidget(widget, QAccessible::Grouping);
  if (className == QLatin1String("kx::PictureBox")) return new QAccessibleWidget(widget, QAccessible::Graphic);
  if (className == QLatin1String("kx::SpokenNotice"))
    return new QAccessibleWidget(widget, QAccessible::Notification);
  return nullptr;
}

}  // namespace

void installAccessibleParts() {
  static const bool installed = (QAccessible::installFactory(accessibleFor), true);
  (void)installed;
}

PanelFrame::PanelFrame(const QString& spokenName, QWidget* parent) : QFrame(parent) {
  setAccessibleName(spokenName);
}

SpokenNotice::SpokenNotice(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  hide();
}

void SpokenNotice::announce(const QString& text) {
  setAccessibleName(text);
  // Showing it again is what a screen reader hears, even for the same words.
  hide();
  show();
}

}  // namespace kx
