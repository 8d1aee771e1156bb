// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/app_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(ApplicationFolder, IsTheFolderOfTheRunningProgram) {
  // The expected folder is made canonical first, so links in the build's path do not make the two
  // differ.
  EXPECT_EQ(std::filesystem::path(kx::applicationFolder()),
            std::filesystem::canonical(KX_TEST_PROGRAM_FOLDER));
  // There is no trailing slash, so callers can append "/name" directly.
  EXPECT_FALSE(kx::applicationFolder().ends_with("/"));
}

}  // namespace
