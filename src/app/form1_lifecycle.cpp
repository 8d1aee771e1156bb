// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and shutdown of the window.

#include <QApplication>
#include <QCloseEvent>
#include <QListWidget>
#include <QLabel>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <exception>

#include "app/form1.h"
#include "conversion/form3.h"
#include "conversion/leftover_tidy.h"
#include "decoration/color_text.h"
#include "platform/alias_prune.h"
#include "platform/app_folder.h"
#include "platform/short_path.h"
#include "process/console_capture.h"
#include "process/kill_process.h"
#include "process/stop_signals.h"

namespace kx {
namespace {

/// Runs one start-up step; a step that fails is skipped without a message.
template <class Step>
void skipOnFailure(Step&& step) {
  try {
    step();
  } catch (const std::exception&) {
  }
}

}  // namespace

void Form1::Form_Load() {
  flvyes = false;
  createRunner();
  flagvsize = false;
  AddFilter(cd1, QStringLiteral("All Files"), QStringLiteral("*.*"));
  fillFolderLists();
  workFolders_ = chooseWorkFolders(appFolder_);
  if (const std::string notice = sharedFolderNotice(workFolders_); !notice.empty()) {
    std::fputs(notice.c_str(), stderr);
    std::fflush(stderr);
  }

  // From here on a failing step is skipped and the next one runs.
  skipOnFailure([this] { createWorkFolders(); });
  // A conversion whose tool was killed outright left its file hidden.
  skipOnFailure([this] {
    tidyLeftoverWorkFiles(appFolder_, workFolders_.conversionFolder);
  });
  skipOnFailure([] { pruneAliasFolder(shortAliasFolder()); });
  skipOnFailure([this] { primePanels(); });
  skipOnFailure([this] {
    const auto text = RGB2Hex(128, 128, 128);
    const auto value = text ? hexTextToColor(*text) : std::nullopt;
    if (!value) return;
    QPalette palette = this->palette();
    const ColorParts parts = colorParts(*value);
    palette.setColor(QPalette::Window, QColor(parts.red, parts.green, parts.blue));
    setPalette(palette);
  });
  skipOnFailure([this] {
    time1->setInterval(1500);
    time1->start();
  });
  dashon = false;
  xon = false;
  skipOnFailure([this] { installTimeBarBackground(); });
}

void Form1::createRunner() {
  conApp = std::make_unique<ConsoleCapture>();
  conApp->setReadHandler([this](std::string_view readData) {
    return isClosing() ? ConsoleCapture::ReadResult::KeepReading : conApp_ReadProcess(readData);
  });
  conApp->setEventPump([this] { pumpEvents(); });
}

void Form1::fillFolderLists() {
  Dir1->setText(displayName(appFolder_));
  File1->clear();
  for (const std::string& name : plainFilesIn(appFolder_)) File1->addItem(displayName(name));
}

void Form1::createWorkFolders() { workFolders_ = kx::createWorkFolders(workFolders_); }

// The runner may still have a run on the stack (a probe or a frame grab whose
// handler is waiting in it while this close runs from its event pump): dropped,
// it acts as cancelled, so that run returns at its next check.
void Form1::releaseRunner() { conApp.reset(); }

void Form1::closeOtherWindows() {
  // The conversion host is a window of the program too: its runner stops here;
  // its tool is ended with the window's own, by name.
  if (form3_) form3_->dropRunner();
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window != this && window->isVisible()) window->close();
  }
}

void Form1::endToolProcesses() { EndMediaTools(services_.endTools); }

// The event pump of every wait: see the table at the top of form1.h.
// A closing window pumps no more: nothing may start, draw or ask again.
void Form1::pumpEvents() {
  if (!isClosing()) QCoreApplication::processEvents();
}

void Form1::shutDown() {
  if (isClosing()) return;
  // From here no ticket holds and no handler is dispatched.
  epoch_.close();
  time1->stop();
  releaseRunner();
  endWarmGrabber();
  // One pass over what is pending (queued clicks find the window closing); the
  // runs still on the stack return once control is back in them, as the table
  // at the top of form1.h says.
  QCoreApplication::processEvents();
  closeOtherWindows();
  endToolProcesses();
  pruneAliasFolder(shortAliasFolder());
  if (isVisible()) close();  // inside this window's own close it does nothing more
  QCoreApplication::quit();
}

void Form1::shutDownOnStopSignals() {
  const int pipe = stopSignalPipe();
  if (pipe < 0) return;  // the signals keep their default: the tools still end with us
  auto* notifier = new QSocketNotifier(pipe, QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this] {
    if (takeStopSignal() != 0) shutDown();
  });
}

void Form1::Form_QueryUnload() { shutDown(); }

void Form1::Form_Unload() { shutDown(); }

void Form1::Form_Terminate() { shutDown(); }

// Every close request (the close picture, the window manager, the session)
// ends here; the request is never refused.
void Form1::closeEvent(QCloseEvent* event) {
  event->accept();
  shutDown();
}

}  // namespace kx
