// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop session's services over D-Bus: freedesktop notifications and the
// launcher entry on the session bus; the sleep inhibitor from logind on the
// system bus, or else from the desktop portal. Every call is asynchronous, so
// a slow or missing service never holds the window; without a bus, nothing.

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>

#include "app/session_services.h"

namespace kx {

class DbusSession : public QObject, public SessionServices {
  Q_OBJECT
 public:
  /// `desktopId`: the application's desktop file name without ".desktop".
  explicit DbusSession(QString desktopId = QStringLiteral("kestrelix"));
  ~DbusSession() override;

  void notify(const QString& summary, const QString& body, std::function<void()> openFolder) override;
  void showLauncherProgress(std::optional<double> progress) override;
  void inhibitSleep(bool hold) override;

 private slots:
  void actionInvoked(uint id, const QString& key);
  void notificationClosed(uint id, uint reason);

 private:
  void sendNotice(const QString& summary, const QString& body, bool withActions,
                  std::function<void()> openFolder);
  void inhibitThroughPortal(std::uint64_t hold);
  void release();

  QString desktopId_;
  bool listening_ = false;
  std::map<uint, std::function<void()>> folderActions_;  // by notification id
  // Each hold has its number: an answer that comes after its hold was
  // released is dropped (and its descriptor closes with it).
  std::uint64_t hold_ = 0;
  bool holding_ = false;
  QDBusUnixFileDescriptor logindLock_;
  QString portalRequest_;
};

}  // namespace kx
