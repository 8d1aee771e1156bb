// kestrelix: the program. The window is created, loaded and shown; closing it
// ends the program. A video named on the command line (`kestrelix FILE`, as a
// file manager's "Open With" runs it) is opened once the window is up.

#include <QApplication>
#include <QFile>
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
  kx::Form1 form(QString::fromStdString(kx::applicationFolder()), desktop.services());
  form.Form_Load();
  form.show();

  // Qt has taken its own options (-platform, -style, ...) out of the list.
  std::vector<std::string> given;
  const QStringList arguments = QCoreApplication::arguments();
  for (qsizetype i = 1; i < arguments.size(); ++i)
    given.push_back(QFile::encodeName(arguments[i]).toStdString());
  if (!given.empty()) QTimer::singleShot(0, &form, [&form, given] { form.openOutsideVideos(given); });
  return QApplication::exec();
}
