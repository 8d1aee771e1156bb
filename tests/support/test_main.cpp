// SPDX-License-Identifier: GPL-3.0-or-later
// main() of the test programs that need nothing before their tests run.

#include <gtest/gtest.h>

#include "test_run.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return kxtest::finishRun(RUN_ALL_TESTS());
}
