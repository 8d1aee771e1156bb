// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the window tells the desktop session about a conversion: a notice
// when it ends out of sight, its progress on the taskbar or dock, and a hold
// on sleep while it runs. Behind an interface, so that tests can swap it; a
// session without these services simply gets none of it.

#include <QString>

#include <functional>
#include <optional>

namespace kx {

class SessionServices {
 public:
  virtual ~SessionServices() = default;
  /// One desktop notification. `openFolder` runs when the user picks its
  /// "Open Folder" action (where the server offers actions).
  virtual void notify(const QString& summary, const QString& body, std::function<void()> openFolder) = 0;
  /// The application's progress on the taskbar or dock, 0..1; nullopt clears it.
  virtual void showLauncherProgress(std::optional<double> progress) = 0;
  /// Holds (true) or releases (false) the machine's sleep and idle.
  virtual void inhibitSleep(bool hold) = 0;
};

}  // namespace kx
