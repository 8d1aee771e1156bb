// SPDX-License-Identifier: GPL-3.0-or-later
// main() of the window's test programs: one QApplication for the whole run.

#include <QApplication>
#include <gtest/gtest.h>

#include "test_run.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return kxtest::finishRun(RUN_ALL_TESTS());
}
