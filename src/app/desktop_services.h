// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real desktop behind the window's service interfaces: Qt's own
// (non-native) open-file dialog, a modal message box and the desktop opener.

#include <QUrl>

#include <string>

#include "app/dbus_session.h"
#include "app/ui_services.h"

namespace kx {

class DesktopFileDialog : public OpenFileDialog {
 public:
  OpenFileAnswer ask(const QString& filter) override;
};

class DesktopMessageBox : public MessageBox {
 public:
  void show(const QString& text) override;
};

class DesktopShellOpener : public ShellOpener {
 public:
  void openFolder(const std::string& path) override;
  void openDocument(const std::string& path) override;
};

/// The file URL of a local path, its bytes percent-encoded: a name that is not
/// UTF-8 reaches the desktop's opener as it is, where text would replace it.
QUrl localFileUrl(const std::string& path);

/// The real services together, to hand to the window.
struct DesktopServices {
  DesktopFileDialog fileDialog;
  DesktopMessageBox messageBox;
  DesktopShellOpener shellOpener;
  DbusSession session;
  UiServices services() { return {&fileDialog, &messageBox, &shellOpener, {}, &session}; }
};

}  // namespace kx
