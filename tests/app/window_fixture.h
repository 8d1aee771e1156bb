// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared by the window's test programs: fake desktop services, a scratch
// application folder and a helper that builds and loads the window. The
// library also provides main(), which creates the QApplication (offscreen in
// ctest) and runs every test; do not link GTest::gtest_main beside it.

#include <QString>
#include <QTimer>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/form1.h"
#include "app/ui_services.h"
#include "form1_test_access.h"

namespace kxtest {

/// Answers the open-file dialog from a queue; an empty queue answers
/// "cancelled". Every filter it was shown with is recorded.
class ScriptedFileDialog : public kx::OpenFileDialog {
 public:
  kx::OpenFileAnswer ask(const QString& filter) override;
  /// Queues the choice of `path` (its name becomes the file title).
  void willChoose(const std::filesystem::path& path);
  /// Queues a cancelled dialog.
  void willCancel();

  std::deque<kx::OpenFileAnswer> answers;
  std::vector<QString> filters;  // one per time the dialog was shown
};

/// Records every message box instead of showing it.
class MessageRecorder : public kx::MessageBox {
 public:
  void show(const QString& text) override { messages.push_back(text); }
  std::vector<QString> messages;
};

/// Records the folders and documents the window asks the desktop to open.
class ShellRecorder : public kx::ShellOpener {
 public:
  void openFolder(const std::string& path) override { folders.push_back(path); }
  void openDocument(const std::string& path) override { documents.push_back(path); }
  std::vector<std::string> folders;
  std::vector<std::string> documents;
};

/// Where the media tool lives under an application folder.
enum class Tool { Probe, Grab };  // v-ffmpeg.exe, vv-ffmpeg.exe
std::filesystem::path toolPath(const std::filesystem::path& appFolder, Tool tool);

/// A fresh scratch application folder `name` under the test's scratch root.
/// With `withMediaTool`, the built media tool files (tools/toolsin/v-ffmpeg.exe,
/// tools/toolsout/vv-ffmpeg.exe, avf.dll) are copied in from KX_APP_DIR.
std::filesystem::path makeAppFolder(const std::string& name, bool withMediaTool = true);

/// Puts a copy of the executable `program` (e.g. "/bin/sleep") under the
/// tool's name, so that the process list shows the tool's name for it. Scripts
/// will not do: their process is the interpreter.
void putStandIn(const std::filesystem::path& appFolder, Tool tool,
                const std::filesystem::path& program);

/// The window with recording services over one application folder.
class WindowFixture {
 public:
  /// Builds Form1 over `appFolder` and, with `load`, runs Form_Load; the
  /// desktop session's services are `session`'s (none by default).
  explicit WindowFixture(const std::filesystem::path& appFolder, bool load = true,
                         kx::SessionServices* session = nullptr);
  ~WindowFixture();

  kx::Form1& form() { return *form_; }
  kx::Form1* operator->() { return form_.get(); }

  ScriptedFileDialog dialog;
  MessageRecorder messages;
  ShellRecorder shell;
  /// Every name the window ended tool processes by, in order; they are really
  /// ended (KillProcess) all the same.
  std::vector<std::string> endedTools;

 private:
  std::unique_ptr<kx::Form1> form_;
};

/// Lets queued calls and pending events run (a few passes, no waiting).
void drainEvents();

/// Runs `step` every few milliseconds while the window's events are pumped
/// (a run's wait, a dialog), until it returns true; the timer lives as long
/// as this object. For acting in the middle of a run: Stop or a kill once the
/// tool runs, a look at the window once the bar moves.
class WhileRunning {
 public:
  explicit WhileRunning(std::function<bool()> step) {
    QObject::connect(&timer_, &QTimer::timeout, [this, step = std::move(step)] {
      if (step()) timer_.stop();
    });
    timer_.start(5);
  }

 private:
  QTimer timer_;
};

/// The window a test holds: itself, its fixture, or a pointer (raw or owning)
/// to either. Fixtures of their own add an overload in their namespace.
inline kx::Form1& formOf(kx::Form1& form) { return form; }
inline kx::Form1& formOf(WindowFixture& window) { return window.form(); }
template <class Pointer>
  requires requires(Pointer& pointer) { *pointer; }
kx::Form1& formOf(Pointer& pointer) {
  return formOf(*pointer);
}

/// The window's controls, under its own names.
template <class Window>
kx::Form1Controls& ui(Window&& window) {
  return kx::Form1TestAccess(formOf(window)).controls();
}
/// What the window knows of its current video, and its runner.
template <class Window>
kx::Form1State& state(Window&& window) {
  return kx::Form1TestAccess(formOf(window)).state();
}
/// The window's handlers, run directly.
template <class Window>
kx::Form1TestAccess drive(Window&& window) {
  return kx::Form1TestAccess(formOf(window));
}

}  // namespace kxtest
