// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dbus_session.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QStringList>
#include <QVariantMap>

#include <utility>

namespace kx {
namespace {

// The notification service's bus name, which is also its interface name and the last part of its
// object path. The reason text goes to both logind and the portal, and one label serves both
// notice actions.
const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kWhy = QStringLiteral("Converting a video");
const QString kOpenFolder = QStringLiteral("Open Folder");

// The session bus only where the session names one: asked for one it cannot
// find, libdbus would start a bus of its own (X11 autolaunch) and leave it.
bool sessionBusNamed() {
  // A bus address in the environment counts at once; otherwise only a "bus" socket in the runtime
  // directory does.
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

// Runs `then` with the answer to `call` once it comes, on the window's thread.
template <typename Then>
void whenAnswered(QObject* owner, const QDBusPendingCall& call, Then then) {
  // Parented to owner, the watcher dies with it, and the connection's context is owner too, so
  // `then` never runs after owner is gone. Each watcher deletes itself once it has answered.
  auto* watcher = new QDBusPendingCallWatcher(call, owner);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, owner,
                   [then = std::move(then)](QDBusPendingCallWatcher* answered) {
                     answered->deleteLater();
                     then(*answered);
                   });
}

}  // namespace

// desktopId_ serves as the notice's icon, its desktop-entry hint and the launcher entry's path and
// URI.
DbusSession::DbusSession(QString desktopId) : desktopId_(std::move(desktopId)) {}

DbusSession::~DbusSession() = default;

void DbusSession::notify(const QString& summary, const QString& body, std::function<void()> openFolder) {
  if (!sessionBusNamed()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  // The two signals are connected once per object; connecting on every notice would run a click's
  // callback once per connection.
  if (!listening_) {
    listening_ = true;
    bus.connect(kNotifications, kNotificationsPath, kNotifications, QStringLiteral("ActionInvoked"), this,
                SLOT(actionInvoked(uint, QString)));
    bus.connect(kNotifications, kNotificationsPath, kNotifications, QStringLiteral("NotificationClosed"), this,
                SLOT(notificationClosed(uint, uint)));
  }
  // Actions only where the server says it shows them.
  const QDBusMessage ask = QDBusMessage::createMethodCall(kNotifications, kNotificationsPath, kNotifications,
                                                          QStringLiteral("GetCapabilities"));
  // Two round trips in order: capabilities first, then Notify. Nothing is shown if the
  // capabilities call fails.
  whenAnswered(this, bus.asyncCall(ask),
               [this, summary, body, openFolder = std::move(openFolder)](QDBusPendingCallWatcher& answer) {
                 const QDBusPendingReply<QStringList> capabilities = answer;
                 if (capabilities.isError()) return;  // no server: nothing to tell
                 sendNotice(summary, body, capabilities.value().contains(QStringLiteral("actions")), openFolder);
               });
}

void DbusSession::sendNotice(const QString& summary, const QString& body, bool withActions,
                             std::function<void()> openFolder) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The list holds key and label pairs, so both keys carry the "Open Folder" label.
  QStringList actions;
  // "default" is the click on the notice itself; the named one a button.
  if (withActions && openFolder)
    actions << QStringLiteral("default") << kOpenFolder << QStringLiteral("open-folder") << kOpenFolder;
  QDBusMessage call = QDBusMessage::createMethodCall(kNotifications, kNotificationsPath, kNotifications,
                                                     QStringLiteral("Notify"));
  // Notify's arguments: app name, replaces_id 0 for a new notice, app icon, summary, body,
  // actions, hints, and an expiry of -1, which leaves the timeout to the server.
  call << QStringLiteral("Kestrelix") << 0u << desktopId_ << summary << body << actions
       << QVariantMap{{QStringLiteral("desktop-entry"), desktopId_}} << -1;
  whenAnswered(this, bus.asyncCall(call),
               [this, withActions, openFolder = std::move(openFolder)](QDBusPendingCallWatcher& answer) {
                 const QDBusPendingReply<uint> id = answer;
                 if (id.isError() || !withActions || !openFolder) return;
                 // Only notices that offered actions get an entry. The server's id is the key
                 // ActionInvoked and NotificationClosed later bring back.
                 folderActions_[id.value()] = openFolder;
               });
}

// Signals for ids not in the map, including other programs' notices, are ignored. The entry stays
// after a click, so a second click opens the folder again.
void DbusSession::actionInvoked(uint id, const QString& key) {
  const auto found = folderActions_.find(id);
  if (found == folderActions_.end()) return;
  if (key == QLatin1String("default") || key == QLatin1String("open-folder")) found->second();
}

// The notice is gone whatever the reason, so its callback goes with it.
void DbusSession::notificationClosed(uint id, uint /*reason*/) { folderActions_.erase(id); }

void DbusSession::showLauncherProgress(std::optional<double> progress) {
  if (!sessionBusNamed()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  // Without a value the bar is hidden and progress sent as 0.
  QDBusMessage update = QDBusMessage::createSignal(
      QStringLiteral("/com/canonical/unity/launcherentry/") + desktopId_,
      QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
  update << QStringLiteral("application://") + desktopId_ + QStringLiteral(".desktop")
         << QVariantMap{{QStringLiteral("progress"), progress.value_or(0.0)},
                        {QStringLiteral("progress-visible"), progress.has_value()}};
  bus.send(update);
}

// hold_ is a generation count that each new hold and each release raise. An answer carries the
// count of its own hold and is dropped once the count has moved on. Example: hold (1), release
// (2), hold (3); logind's answer to hold 1 arrives, 1 != 3, and it is ignored.
void DbusSession::inhibitSleep(bool hold) {
  if (!hold) {
    release();
    return;
  }
  if (holding_) return;
  holding_ = true;
  const std::uint64_t thisHold = ++hold_;
  QDBusConnection system = QDBusConnection::systemBus();
  // With no system bus, the desktop portal is asked instead.
  if (!system.isConnected()) {
    inhibitThroughPortal(thisHold);
    return;
  }
  // logind hands out a descriptor: the hold lasts while it is open, so it also
  // ends with the process, however that ends.
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
      QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
  // What to inhibit, who, why, and mode "block", which holds until the descriptor closes.
  call << QStringLiteral("sleep:idle") << QStringLiteral("Kestrelix") << kWhy << QStringLiteral("block");
  whenAnswered(this, system.asyncCall(call), [this, thisHold](QDBusPendingCallWatcher& answer) {
    const QDBusPendingReply<QDBusUnixFileDescriptor> lock = answer;
    if (thisHold != hold_ || !holding_) return;
    // A failed or empty answer falls back to the portal under the same generation.
    if (lock.isValid() && lock.value().isValid())
      logindLock_ = lock.value();
    else
      inhibitThroughPortal(thisHold);
  });
}

void DbusSession::inhibitThroughPortal(std::uint64_t thisHold) {
  if (!sessionBusNamed()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
      QStringLiteral("org.freedesktop.portal.Inhibit"), QStringLiteral("Inhibit"));
  // Inhibit flags for suspend and idle; the empty string is the portal's parent-window argument,
  // naming no window.
  constexpr uint kSuspend = 4;
  constexpr uint kIdle = 8;
  call << QString() << (kSuspend | kIdle) << QVariantMap{{QStringLiteral("reason"), kWhy}};
  whenAnswered(this, bus.asyncCall(call), [this, thisHold](QDBusPendingCallWatcher& answer) {
    const QDBusPendingReply<QDBusObjectPath> request = answer;
    if (request.isError()) return;
    // The path is kept before the staleness check so that release() finds it and closes it.
    portalRequest_ = request.value().path();
    // Released while the portal answered: let go at once.
    if (thisHold != hold_ || !holding_) release();
  });
}

// Raising hold_ voids every answer still pending. Dropping the descriptor ends logind's hold, and
// the portal request is closed without waiting for a reply.
void DbusSession::release() {
  holding_ = false;
  ++hold_;
  logindLock_ = QDBusUnixFileDescriptor();
  if (portalRequest_.isEmpty() || !sessionBusNamed()) return;
  QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.portal.Desktop"), portalRequest_,
      QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Close")));
  portalRequest_.clear();
}

}  // namespace kx
