// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's parts as assistive technology sees them: the window lists only
// what lies in its client area (the parked controls are not in its tree), the
// panels are named groups, the picture boxes are images, and a notice speaks
// the conversion's announcements.

#include <QFrame>
#include <QString>
#include <QWidget>

namespace kx {

/// Makes the interfaces below the ones Qt hands to assistive technology; the
/// window calls it before it has a title or children.
void installAccessibleParts();

/// A panel: a frame drawn around a group of controls, named for that group.
class PanelFrame : public QFrame {
  Q_OBJECT
 public:
  PanelFrame(const QString& spokenName, QWidget* parent);
};

/// Unseen and unclickable; each announcement shows it under a new name, which
/// a screen reader speaks as a notification. It stays with the last one.
class SpokenNotice : public QWidget {
  Q_OBJECT
 public:
  explicit SpokenNotice(QWidget* parent);
  void announce(const QString& text);

 protected:
  void paintEvent(QPaintEvent*) override {}
};

}  // namespace kx
