// SPDX-License-Identifier: GPL-3.0-or-later
// When the alias folder cannot be used (someone else's, a link, open to
// others, no XDG_RUNTIME_DIR and /tmp/kestrelix-UID taken), the aliases go to
// a private fallback folder and every command the window builds still holds
// real paths; where no private folder can be made at all, no alias is made
// and the message names the refused folder. Each case runs in a child of its
// own, the /tmp cases in a private mount namespace with a /tmp of their own,
// as can anyone's: for all but root within a user namespace of their own.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "conversion/conversion_command.h"
#include "process/command_line.h"
#include "platform/short_path.h"
#include "platform/work_folders.h"
#include "preview/frame_grab_command.h"
#include "probe/probe_command.h"
#include "private_mounts.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// The child's exit code when the kernel or the container refuses the user
// and mount namespaces an unprivileged case needs.
constexpr int kNoNamespace = 5;

enum class Setup {
  RuntimeFolderOfSomeoneElse,
  RuntimeFolderIsALink,
  RuntimeFolderOpenToOthers,
  InnerFolderIsAFile,
  NoRuntimeDirAndTmpFolderTaken,
  NoPrivateFolderAnywhere,
};

struct Case {
  const char* name;
  Setup setup;
  bool aliasMade;  // false: no private folder exists, the window must refuse
};

/// What a child found, as "key=value" lines; "cmd" repeats.
using Found = std::multimap<std::string, std::string>;

std::string one(const Found& found, const std::string& key) {
  const auto it = found.find(key);
  return it == found.end() ? std::string("<missing>") : it->second;
}

// A mount namespace of this child's own (for anyone but root, in a user
// namespace keeping the user's ids); the child ends when there can be none.
void enterPrivateMounts() {
  if (!kxtest::enterPrivateMounts()) _exit(kNoNamespace);
}

// A fresh /tmp for this mount namespace, holding /tmp/kestrelix-UID made by
// someone else; with `readOnly` no folder can be made in /tmp, /var/tmp or
// /dev/shm either.
bool privateTmp(bool readOnly) {
  enterPrivateMounts();
  if (!kxtest::mountEmpty("/tmp", false)) return false;
  if (!kxtest::makeSomeoneElsesFolder("/tmp/kestrelix-" + std::to_string(geteuid()))) return false;
  if (!readOnly) return true;
  return kxtest::makeReadOnly("/tmp") && kxtest::mountEmpty("/var/tmp", true) && kxtest::mountEmpty("/dev/shm", true);
}

bool prepare(Setup setup, const fs::path& runtime) {
  const fs::path root = runtime / "kestrelix";
  std::error_code ec;
  switch (setup) {
    case Setup::RuntimeFolderOfSomeoneElse:
      if (geteuid() != 0) enterPrivateMounts();
      return kxtest::makeSomeoneElsesFolder(root);
    case Setup::RuntimeFolderIsALink:
      fs::create_directory(runtime / "ours-elsewhere");
      fs::create_directory_symlink(runtime / "ours-elsewhere", root, ec);
      return !ec;
    case Setup::RuntimeFolderOpenToOthers:
      return mkdir(root.c_str(), 0700) == 0 && chmod(root.c_str(), 0777) == 0;
    case Setup::InnerFolderIsAFile:
      if (mkdir(root.c_str(), 0700) != 0) return false;
      std::ofstream(root / "short") << "a file";
      return true;
    case Setup::NoRuntimeDirAndTmpFolderTaken:
      unsetenv("XDG_RUNTIME_DIR");
      return privateTmp(false);
    case Setup::NoPrivateFolderAnywhere:
      unsetenv("XDG_RUNTIME_DIR");
      return privateTmp(true);
  }
  return false;
}

bool sameFile(const std::string& a, const fs::path& b) {
  struct stat sa {}, sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

/// Runs the case in a child: sets it up, then takes the short forms the
/// window takes and builds the probe, frame grab and conversion commands.
Found runCase(const Case& row, const fs::path& base, bool& noNamespace) {
  noNamespace = false;
  const fs::path runtime = base / "runtime";
  const fs::path app = base / "My App";
  const fs::path video = base / "Trip Video.MP4";
  const fs::path home = base / "home";
  for (const fs::path& dir : {runtime, app, home}) fs::create_directories(dir);
  chmod(runtime.c_str(), 0700);
  std::ofstream(video) << "not really a video";

  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    unsetenv("TMPDIR");
    std::ostringstream text;
    if (!prepare(row.setup, runtime)) _exit(3);
    const std::string shortApp = kx::ShortPath(app.string());
    const std::string shortVideo = kx::ShortPath(video.string());
    const kx::WorkFolders folders = kx::createWorkFolders(kx::perUserWorkFolders({home.string(), "", ""}));
    kx::ConversionCommandInputs in;
    in.toolPath = kx::conversionToolPath(shortApp);
    in.videoname = kx::conversionInputName(shortVideo);
    in.outputfile = kx::conversionOutputFile(folders.shortConversionFolder(), "Trip Video.MP4");
    in.settings.size.width = "320";
    in.settings.size.height = "240";
    text << "app=" << shortApp << "\nvideo=" << shortVideo << "\nrefused=" << kx::refusedAliasFolder()
         << "\nmessage=" << kx::noPrivateFolderMessage(kx::refusedAliasFolder())
         << "\ncmd=" << kx::probeCommand(shortApp, shortVideo)
         << "\ncmd=" << kx::frameGrabCommand(shortApp, 1, shortVideo, folders.shortFrameFolder())
         << "\ncmd=" << kx::buildConversionCommand(in).value_or("<none>") << "\n";
    // Whether each command's input opens the video, seen from inside the
    // case: its fallback folder may live in a /tmp of its own.
    for (const std::string& command : {kx::probeCommand(shortApp, shortVideo),
                                       kx::frameGrabCommand(shortApp, 1, shortVideo, folders.shortFrameFolder()),
                                       kx::buildConversionCommand(in).value_or("")}) {
      const std::vector<std::string> args = kx::splitCommandLine(command);
      const auto input = std::find(args.begin(), args.end(), "-i");
      text << "opens=" << (input != args.end() && input + 1 != args.end() && sameFile(input[1], video)) << "\n";
    }
    const std::string s = text.str();
    const bool written = write(out[1], s.data(), s.size()) == static_cast<ssize_t>(s.size());
    // This child's fallback folder goes with it.
    if (row.aliasMade && !shortVideo.empty()) {
      std::error_code ec;
      fs::remove_all(fs::path(shortVideo).parent_path(), ec);
    }
    _exit(written ? 0 : 4);
  }
  close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  Found found;
  noNamespace = WIFEXITED(status) && WEXITSTATUS(status) == kNoNamespace;
  if (!noNamespace && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
    ADD_FAILURE_AT(__FILE__, __LINE__) << "the case's child ended with " << kxtest::uncleanEnd(pid, status);
    return found;
  }
  if (noNamespace) return found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) found.emplace(line.substr(0, eq), line.substr(eq + 1));
  }
  return found;
}

class RefusedAliasFolder : public ::testing::TestWithParam<Case> {};

TEST_P(RefusedAliasFolder, NoCommandHoldsAnEmptyPath) {
  const Case& row = GetParam();
  const fs::path base = kxtest::freshDir(std::string("refused-") + row.name);
  ASSERT_TRUE(kx::isShortSafe(base.string())) << "the scratch folder must need no alias itself: " << base;
  bool noNamespace = false;
  const Found found = runCase(row, base, noNamespace);
  if (noNamespace) GTEST_SKIP() << "no mount namespace here for another user's folder or a private /tmp";
  ASSERT_FALSE(found.empty()) << "the case could not be set up";
  const std::string refused = one(found, "refused");
  EXPECT_NE(refused, "") << "the case must refuse the alias folder";

  if (!row.aliasMade) {
    // The window then says so and runs nothing (window_alias_refusal_test).
    EXPECT_EQ(one(found, "video"), "");
    EXPECT_EQ(one(found, "app"), "");
    EXPECT_NE(one(found, "message").find(refused), std::string::npos) << one(found, "message");
    return;
  }
  const std::string alias = one(found, "video");
  ASSERT_NE(alias, "");
  EXPECT_TRUE(kx::isShortSafe(alias)) << alias;
  EXPECT_NE(alias.rfind(fs::path(refused).parent_path().string() + "/", 0), 0u) << alias << " is in the refused folder";
  EXPECT_NE(one(found, "app"), "");
  // The input of every command, the conversion's lower-cased one included.
  const auto [opensFirst, opensLast] = found.equal_range("opens");
  ASSERT_EQ(std::distance(opensFirst, opensLast), 3);
  for (auto it = opensFirst; it != opensLast; ++it) EXPECT_EQ(it->second, "1");

  const auto [first, last] = found.equal_range("cmd");
  ASSERT_EQ(std::distance(first, last), 3);
  for (auto it = first; it != last; ++it) {
    const std::string& command = it->second;
    SCOPED_TRACE(command);
    for (const std::string& argument : kx::splitCommandLine(command)) {
      EXPECT_FALSE(argument.empty()) << "an empty path";
      for (const char* atRoot : {"/tools", "/tempf", "/converted_files", "/resized-", "/avf.dll"})
        EXPECT_NE(argument.rfind(atRoot, 0), 0u) << argument << " lies at the root of the file system";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedAliasFolder,
    ::testing::Values(Case{"runtime_folder_of_someone_else", Setup::RuntimeFolderOfSomeoneElse, true},
                      Case{"runtime_folder_is_a_link", Setup::RuntimeFolderIsALink, true},
                      Case{"runtime_folder_open_to_others", Setup::RuntimeFolderOpenToOthers, true},
                      Case{"inner_folder_is_a_file", Setup::InnerFolderIsAFile, true},
                      Case{"no_runtime_dir_and_tmp_folder_taken", Setup::NoRuntimeDirAndTmpFolderTaken, true},
                      Case{"no_private_folder_anywhere", Setup::NoPrivateFolderAnywhere, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
