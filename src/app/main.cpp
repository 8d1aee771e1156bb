// SPDX-License-Identifier: GPL-3.0-or-later
// kestrelix: the program. The window is created, loaded and shown; closing it
// ends the program. A video named on the command line (`kestrelix FILE`, as a
// file manager's "Open With" runs it) is opened once the window is up.

#include <QApplication>
#include <QStringList>
#include <QTimer>

#include <string>
#include <vector>

#include "app/desktop_services.h"
#include "app/fonts.h"
#include "app/form1.h"
#include "platform/app_folder.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kestrelix"));
  // The desktop entry that taskbars and notices match the window with.
  QGuiApplication::setDesktopFileName(QStringLiteral("kestrelix"));
  kx::installFontSubstitutes();

  kx::DesktopServices desktop;
  // Bytes, as the file system has them: the folder's name need not be UTF-8.
  kx::Form1 form(kx::applicationFolder(), desktop.services());
  form.shutDownOnStopSignals();
  form.Form_Load();
  form.show();

  // Qt has taken its own options (-platform, -style, ...) out of argv. The
  // rest are read as bytes: a file name need not be UTF-8.
  std::vector<std::string> given;
  for (int i = 1; i < argc; ++i) given.emplace_back(argv[i]);
  if (!given.empty()) QTimer::singleShot(0, &form, [&form, given] { form.openOutsideVideos(given); });
  return QApplication::exec();
}
