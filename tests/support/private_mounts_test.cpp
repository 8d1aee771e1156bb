// SPDX-License-Identifier: GPL-3.0-or-later
// An emptied /tmp, as the tests of "no private folder can be made" use it: the
// run's own trees under /tmp are still there, the very same folders, while
// everything else in /tmp is gone and, read-only, nothing new can be made.

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "private_mounts.h"

namespace {

namespace fs = std::filesystem;

constexpr int kNoNamespace = 40;

std::string contentOf(const fs::path& file) {
  std::ifstream in(file);
  std::string text;
  std::getline(in, text);
  return text;
}

// What the child found, as its exit code: 0 when every check held.
enum Found { kAllHeld = 0, kCannotEmpty = 41, kTreeLost, kOtherKept, kTmpWritable, kTreeNotWritable };

TEST(PrivateMounts, AnEmptiedTmpKeepsTheRunsOwnTreesAndNothingElse) {
  char name[] = "/tmp/kx-private-mounts-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const fs::path base = name;
  // A scratch tree of the run under /tmp, and a folder beside it that is not.
  const fs::path tree = base / "scratch", other = base / "other";
  fs::create_directories(tree);
  fs::create_directories(other);
  std::ofstream(tree / "kept.txt") << "kept\n";
  std::ofstream(other / "gone.txt") << "gone\n";

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("KX_TEST_TMP", tree.c_str(), 1);
    if (!kxtest::enterPrivateMounts()) _exit(kNoNamespace);
    if (!kxtest::mountEmpty("/tmp", true)) _exit(kCannotEmpty);
    if (contentOf(tree / "kept.txt") != "kept") _exit(kTreeLost);
    if (fs::exists(other)) _exit(kOtherKept);
    const int made = open("/tmp/new-file", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (made >= 0 || errno != EROFS) _exit(kTmpWritable);
    std::ofstream(tree / "written inside.txt") << "inside\n";
    if (contentOf(tree / "written inside.txt") != "inside") _exit(kTreeNotWritable);
    _exit(kAllHeld);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code == kNoNamespace) {
    fs::remove_all(base);
    GTEST_SKIP() << "no mount namespace here";
  }
  EXPECT_NE(code, kCannotEmpty) << "/tmp could not be emptied";
  EXPECT_NE(code, kTreeLost) << "the run's tree under /tmp was hidden";
  EXPECT_NE(code, kOtherKept) << "a folder that is not the run's stayed in the emptied /tmp";
  EXPECT_NE(code, kTmpWritable) << "the read-only /tmp took a new file";
  EXPECT_NE(code, kTreeNotWritable) << "the tree mounted back could not be written";
  EXPECT_EQ(code, kAllHeld);
  // The child wrote into the very folder, not into a copy.
  EXPECT_EQ(contentOf(tree / "written inside.txt"), "inside");
  fs::remove_all(base);
}

}  // namespace
