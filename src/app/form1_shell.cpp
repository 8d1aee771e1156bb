// SPDX-License-Identifier: GPL-3.0-or-later
// Actions handed to the desktop: the output folder and the help page.

#include "app/form1.h"

namespace kx {
namespace {

// The product page is the help page that ships in the application folder, so
// the link can never go dead.
constexpr const char* kHelpPage = "/help/index.html";

}  // namespace

void Form1::Command5_Click() {
  // The folder in use: beside the program, or the user's own for an installed copy.
  if (services_.shellOpener) services_.shellOpener->openFolder(workFolders_.conversionFolder);
}

void Form1::Image2_Click() { openHelpPage(); }

void Form1::log_Click() { openHelpPage(); }

// The parked download button downloads nothing.
void Form1::Command1_Click() {}

void Form1::openHelpPage() {
  if (services_.shellOpener) services_.shellOpener->openDocument(appFolder_ + kHelpPage);
}

}  // namespace kx
