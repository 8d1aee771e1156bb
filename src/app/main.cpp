// kestrelix: the program. The window is created, loaded and shown; closing it
// ends the program.

#include <QApplication>

#include "app/desktop_services.h"
#include "app/fonts.h"
#include "app/form1.h"
#include "platform/app_folder.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kestrelix"));
  kx::installFontSubstitutes();

  kx::DesktopServices desktop;
  kx::Form1 form(QString::fromStdString(kx::applicationFolder()), desktop.services());
  form.Form_Load();
  form.show();
  return QApplication::exec();
}
