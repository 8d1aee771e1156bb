// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the window asks of the desktop, behind small interfaces, so that tests
// can answer a dialog and read a message without a person.

#include <QString>

#include <string>

#include "process/kill_process.h"

namespace kx {
class SessionServices;
}

namespace kx {

/// The open-file dialog's answer: the full path and the name without folder,
/// as the file system's bytes (a name need not be UTF-8). Both empty when the
/// user cancelled.
struct OpenFileAnswer {
  std::string fileName;
  std::string fileTitle;
};

class OpenFileDialog {
 public:
  virtual ~OpenFileDialog() = default;
  /// Shows a modal open-file dialog with the given filter text
  /// ("Description (pattern)|pattern|..." pairs) and waits for it to close.
  virtual OpenFileAnswer ask(const QString& filter) = 0;
};

class MessageBox {
 public:
  virtual ~MessageBox() = default;
  /// A modal message with one OK button.
  virtual void show(const QString& text) = 0;
};

class ShellOpener {
 public:
  virtual ~ShellOpener() = default;
  /// Opens a folder in the desktop's file manager; does not wait. Paths are
  /// the file system's bytes (a name need not be UTF-8).
  virtual void openFolder(const std::string& path) = 0;
  /// Opens a local document (the help page) in the desktop's browser.
  virtual void openDocument(const std::string& path) = 0;
};

/// The three services; the window does not own them. With them, how the
/// window ends its tool processes by name: EndProcesses with kToolEndGrace
/// when left empty; and the desktop session's services, none when left empty.
struct UiServices {
  OpenFileDialog* fileDialog = nullptr;
  MessageBox* messageBox = nullptr;
  ShellOpener* shellOpener = nullptr;
  EndByName endTools{};
  SessionServices* session = nullptr;
};

}  // namespace kx
