// SPDX-License-Identifier: GPL-3.0-or-later
// Pruning the alias folder: dangling links always go, live ones only when no
// other program holds the folder (alias_holder stands in for a second window
// converting at that moment), and a day of aliases does not pile up.

#include "platform/alias_prune.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/short_path.h"
#include "test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A scratch folder whose own path is short-safe (the build folder may not be).
fs::path safeScratch(const std::string& name) {
  fs::path dir = kxtest::freshDir(name);
  if (kx::isShortSafe(dir.string())) return dir;
  dir = fs::path("/tmp") / ("kx-alias-prune-test-" + std::to_string(getuid())) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// alias_holder running on `folder` until dropped.
class OtherProgram {
 public:
  explicit OtherProgram(const std::string& folder) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = KX_ALIAS_HOLDER, target = folder;
    char* argv[] = {program.data(), target.data(), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    char said[5] = {};
    held_ = pid_ > 0 && read(out[0], said, sizeof said) == 5 && std::string(said, 5) == "held\n";
    close(out[0]);
  }
  ~OtherProgram() {
    close(stdin_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;
  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  bool held_ = false;
};

std::vector<std::string> linksIn(const fs::path& folder) {
  std::vector<std::string> links;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_symlink()) links.push_back(entry.path().filename().string());
  std::sort(links.begin(), links.end());
  return links;
}

class AliasPruneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    if (old) oldRuntime_ = old;
    hadRuntime_ = old != nullptr;
    // Short-safe, or the alias folder would be the user's shared one in /tmp.
    runtime_ = safeScratch("runtime-" + lower(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    files_ = kxtest::freshDir("files");
    folder_ = kx::shortAliasFolder();
    ASSERT_EQ(folder_, (runtime_ / "kestrelix" / "short").string());
  }
  void TearDown() override {
    if (hadRuntime_) {
      setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
  }
  // A file whose path needs an alias, and its alias's file name.
  std::string aliasFor(const std::string& name) {
    const fs::path file = files_ / name;
    std::ofstream(file) << name;
    return fs::path(kx::ShortPath(file.string())).filename().string();
  }

  fs::path runtime_, files_;
  std::string folder_;
  std::string oldRuntime_;
  bool hadRuntime_ = false;
};

TEST_F(AliasPruneTest, DanglingLinksGoAlwaysLiveOnesOnlyWhenNoOtherProgramHoldsTheFolder) {
  const std::string live = aliasFor("Live One.mp4");
  const std::string gone = aliasFor("Gone One.mp4");
  fs::remove(files_ / "Gone One.mp4");
  std::ofstream(fs::path(folder_) / "not a link") << "kept";
  ASSERT_EQ(linksIn(folder_).size(), 2u);
  {
    OtherProgram other(folder_);
    ASSERT_TRUE(other.held());
    EXPECT_EQ(kx::pruneAliasFolder(folder_), 1);
    EXPECT_EQ(linksIn(folder_), std::vector<std::string>{live}) << "a link another window may need was removed";
    EXPECT_EQ(kx::ShortPath((files_ / "Live One.mp4").string()), folder_ + "/" + live);
  }
  EXPECT_EQ(kx::pruneAliasFolder(folder_), 1);
  EXPECT_EQ(linksIn(folder_), std::vector<std::string>{});
  EXPECT_TRUE(fs::exists(fs::path(folder_) / "not a link"));
  EXPECT_TRUE(fs::exists(fs::path(folder_) / ".in-use"));
  // An alias is made again when a command needs it.
  EXPECT_EQ(kx::ShortPath((files_ / "Live One.mp4").string()), folder_ + "/" + live);
}

// A day of selections whose names need aliases, their videos later moved or
// deleted, while a second window runs: the folder keeps only what still
// points somewhere, and nothing once the last window has closed.
TEST_F(AliasPruneTest, ADayOfAliasesDoesNotPileUp) {
  std::optional<OtherProgram> other;
  other.emplace(folder_);
  ASSERT_TRUE(other->held());
  std::vector<std::string> kept;
  for (int i = 0; i < 200; ++i) {
    const std::string name = "Clip Number " + std::to_string(i) + ".mp4";
    const std::string alias = aliasFor(name);
    if (i % 10 == 0) {
      kept.push_back(alias);
    } else {
      fs::remove(files_ / name);
    }
    if (i % 50 == 49) kx::pruneAliasFolder(folder_);  // a window starting or closing
  }
  kx::pruneAliasFolder(folder_);
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(linksIn(folder_), kept);
  other.reset();
  kx::pruneAliasFolder(folder_);
  EXPECT_EQ(linksIn(folder_), std::vector<std::string>{});
}

}  // namespace
