// SPDX-License-Identifier: GPL-3.0-or-later
// Where the program writes: beside itself when it may, else in the user's own
// folders; and the command texts that carry those folders.

#include "platform/work_folders.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "conversion/conversion_command.h"
#include "platform/short_path.h"
#include "preview/frame_grab_command.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// ---- The user's own folders, from what the environment says

struct PlacesCase {
  // Becomes the generated test name through the naming lambda below, so each row needs a distinct
  // name made only of letters, digits and underscores, as gtest requires.
  const char* name;
  // Filled in row order as the home folder, the answer for the videos folder, and the cache home,
  // as the expected results show.
  kx::UserPlaces places;
  const char* conversionFolder;
  const char* frameFolder;
};

class PerUserFolders : public ::testing::TestWithParam<PlacesCase> {};

// Per-user folders leave besideProgram empty; the other tests read an empty besideProgram as "not
// beside the program".
TEST_P(PerUserFolders, FollowTheEnvironment) {
  const auto folders = kx::perUserWorkFolders(GetParam().places);
  EXPECT_EQ(folders.conversionFolder, GetParam().conversionFolder);
  EXPECT_EQ(folders.frameFolder, GetParam().frameFolder);
  EXPECT_EQ(folders.besideProgram, "");
}

// An answer that equals the home (with or without a trailing slash), an empty one or a relative
// one all fall back to home/Videos/Kestrelix. A relative cache home is also ignored, giving
// home/.cache/kestrelix. A cache home of "/var/cache/ann/" yields "/var/cache/ann/kestrelix" with
// no doubled separator.
INSTANTIATE_TEST_SUITE_P(
    Table, PerUserFolders,
    ::testing::Values(
        PlacesCase{"configuredVideosFolder", {"/home/ann", "/home/ann/Filme", ""},
                   "/home/ann/Filme/Kestrelix", "/home/ann/.cache/kestrelix"},
        PlacesCase{"answerIsTheHomeItself", {"/home/ann", "/home/ann", ""},
                   "/home/ann/Videos/Kestrelix", "/home/ann/.cache/kestrelix"},
        PlacesCase{"answerIsTheHomeWithASlash", {"/home/ann/", "/home/ann/", ""},
                   "/home/ann/Videos/Kestrelix", "/home/ann/.cache/kestrelix"},
        PlacesCase{"noAnswer", {"/home/ann", "", ""}, "/home/ann/Videos/Kestrelix",
                   "/home/ann/.cache/kestrelix"},
        PlacesCase{"relativeAnswer", {"/home/ann", "Videos", ""}, "/home/ann/Videos/Kestrelix",
                   "/home/ann/.cache/kestrelix"},
        PlacesCase{"cacheHomeSet", {"/home/ann", "/media/v", "/var/cache/ann/"}, "/media/v/Kestrelix",
                   "/var/cache/ann/kestrelix"},
        PlacesCase{"relativeCacheHomeIgnored", {"/home/ann", "", "cache"}, "/home/ann/Videos/Kestrelix",
                   "/home/ann/.cache/kestrelix"}),
    [](const auto& info) { return std::string(info.param.name); });

// The same, read from a real environment and a real run of xdg-user-dir.
class CurrentUserPlaces : public ::testing::Test {
 protected:
  // All four variables are saved before any is changed, so TearDown puts back exactly what was
  // there; an unset one is kept as nullopt. PATH is saved because one test points it elsewhere.
  // XDG_CONFIG_HOME is unset so xdg-user-dir reads the fresh home's .config.
  void SetUp() override {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "PATH"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    home_ = kxtest::freshDir("home");
    setenv("HOME", home_.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_CACHE_HOME");
  }
  // A variable that was unset before the test is unset again rather than left set to an empty
  // string.
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }
  // A fresh folder per test, used as HOME so that nothing from the real user's folders leaks into
  // the results.
  fs::path home_;
  // Each variable's name and its value before the test; nullopt marks one that was not set.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A missing xdg-user-dir makes this test fail rather than skip, so the real lookup is never
// silently left untested.
TEST_F(CurrentUserPlaces, ConfiguredVideosFolderAndCacheHome) {
  if (kxtest::runCommand({"sh", "-c", "command -v xdg-user-dir"}).exitCode != 0)
    FAIL() << "xdg-user-dir is not installed (scripts/install-deps.sh installs xdg-user-dirs)";
  fs::create_directories(home_ / ".config");
  // $HOME stays literal in the file and is expanded by xdg-user-dir against the HOME set in SetUp;
  // the space in the name checks that such a path comes through whole.
  std::ofstream(home_ / ".config" / "user-dirs.dirs") << "XDG_VIDEOS_DIR=\"$HOME/Meine Filme\"\n";
  setenv("XDG_CACHE_HOME", (home_ / "cache").c_str(), 1);

  // The videos folder gets "Kestrelix" appended, while the cache folder gets the lowercase
  // "kestrelix".
  const auto folders = kx::perUserWorkFolders(kx::currentUserPlaces());
  EXPECT_EQ(folders.conversionFolder, (home_ / "Meine Filme" / "Kestrelix").string());
  EXPECT_EQ(folders.frameFolder, (home_ / "cache" / "kestrelix").string());
}

// The two passes run in this order because the second one changes PATH and nothing restores it
// until TearDown. Both passes must end in the home fallback.
TEST_F(CurrentUserPlaces, NothingConfiguredOrNoXdgUserDir) {
  for (const bool withProgram : {true, false}) {
    SCOPED_TRACE(withProgram ? "xdg-user-dir answers the home folder" : "xdg-user-dir is not on the path");
    // empty-path is never created, so no program can be found on this PATH.
    if (!withProgram) setenv("PATH", (home_ / "empty-path").c_str(), 1);
    const auto folders = kx::perUserWorkFolders(kx::currentUserPlaces());
    EXPECT_EQ(folders.conversionFolder, (home_ / "Videos" / "Kestrelix").string());
    EXPECT_EQ(folders.frameFolder, (home_ / ".cache" / "kestrelix").string());
  }
}

// ---- Whether the application folder can be written

enum class Isolation {
  None,           // this process as it is
  OrdinaryUser,   // a user that is not root (root drops to nobody)
  ReadOnlyMount,  // the folder bind-mounted read-only in a private mount namespace
};

// A status other than the 1 and 0 the child uses for its verdict, so the parent can tell "could
// not be set up" from an answer and turn it into a skip.
constexpr int kCannotIsolate = 77;

/// Runs folderWritable(folder) in a child with the given isolation: 1 writable,
/// 0 not, kCannotIsolate when the child could not be set up.
int writableInChild(const fs::path& folder, Isolation how) {
  // The forked child takes on the changed user or namespaces, so the test process keeps its rights
  // and its mounts. Every exit from the child goes through _exit, so gtest's exit handlers and
  // copied stdio buffers do not run a second time.
  const pid_t pid = fork();
  if (pid == 0) {
    // Only root has to drop its rights, since any other user is already an ordinary user. The
    // group is set before the user, because once the user is no longer root, setgid would be
    // refused.
    if (how == Isolation::OrdinaryUser && geteuid() == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(kCannotIsolate);
    }
    if (how == Isolation::ReadOnlyMount) {
      const uid_t uid = geteuid();
      const gid_t gid = getegid();
      // Root needs only a mount namespace; anyone else becomes root of a user
      // namespace of their own first.
      if (unshare(uid == 0 ? CLONE_NEWNS : (CLONE_NEWUSER | CLONE_NEWNS)) != 0) _exit(kCannotIsolate);
      // An unprivileged process may write gid_map only after setgroups has been denied. Each map
      // makes root inside the namespace stand for the caller's own uid and gid, one id each.
      if (uid != 0) {
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
      }
      // Private first, so the read-only mount never shows outside this child.
      if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(kCannotIsolate);
      // Binding the folder onto itself makes it a mount point of its own. The read-only flag then
      // takes effect through the remount that follows, because a bind mount ignores MS_RDONLY when
      // it is created.
      if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) _exit(kCannotIsolate);
      if (mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        _exit(kCannotIsolate);
      // The writes to the map files are not checked one by one. An effective uid other than 0 here
      // shows the uid map did not take, and the check would then not run as root.
      if (geteuid() != 0) _exit(kCannotIsolate);
    }
    // The verdict travels to the parent as the child's exit status.
    _exit(kx::folderWritable(folder.string()) ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal gives -1, which matches neither expected verdict, so the test fails.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct WritableCase {
  const char* name;
  // Applied with chmod just before the child runs the check.
  mode_t mode;
  Isolation how;
  // The expected verdict from folderWritable.
  bool writable;
};

class FolderWritable : public ::testing::TestWithParam<WritableCase> {};

TEST_P(FolderWritable, JudgesWithTheEffectiveRights) {
  const auto& c = GetParam();
  const fs::path folder = kxtest::freshDir(std::string("app-") + c.name);
  // Every folder on the way must be open to the ordinary user.
  for (fs::path p = folder.parent_path(); p != p.root_path(); p = p.parent_path()) {
    struct stat st {};
    if (stat(p.c_str(), &st) == 0 && (st.st_mode & S_IXOTH) == 0 && c.how == Isolation::OrdinaryUser)
      GTEST_SKIP() << p << " is closed to other users";
  }
  // ASSERT, so a failed chmod ends the test before a child judges a folder with the wrong mode.
  ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
  const int got = writableInChild(folder, c.how);
  // Reset to 0755 before any skip or check, so a 0555 folder is left writable to its owner
  // whatever the outcome.
  chmod(folder.c_str(), 0755);
  if (got == kCannotIsolate) GTEST_SKIP() << "this machine allows no such isolation";
  EXPECT_EQ(got, c.writable ? 1 : 0);
}

// The last row pairs a mode open to all with a read-only mount. Root ignores mode bits, so only
// the mount can make the answer false.
INSTANTIATE_TEST_SUITE_P(
    Table, FolderWritable,
    ::testing::Values(WritableCase{"ownFolder", 0755, Isolation::None, true},
                      WritableCase{"openToAllForAnOrdinaryUser", 0777, Isolation::OrdinaryUser, true},
                      WritableCase{"readOnlyForAnOrdinaryUser", 0555, Isolation::OrdinaryUser, false},
                      WritableCase{"readOnlyMountEvenForRoot", 0777, Isolation::ReadOnlyMount, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The folder name contains a space. When the folder is writable, both work folders sit inside it,
// and besideProgram names the folder itself.
TEST(ChooseWorkFolders, AWritableApplicationFolderKeepsTheFoldersBesideTheProgram) {
  const fs::path app = kxtest::freshDir("Portable App");
  const auto folders = kx::chooseWorkFolders(app.string());
  EXPECT_EQ(folders.conversionFolder, (app / "converted_files").string());
  EXPECT_EQ(folders.frameFolder, (app / "tempf").string());
  EXPECT_EQ(folders.besideProgram, app.string());
}

// Beside the program only where no other user can change what lies there: a
// folder others may write without the sticky bit lets them swap or plant the
// names the conversions and grabs write. The program then takes the user's
// own folders, as an installed copy does.
TEST(ChooseWorkFolders, AFolderBesideTheProgramThatOthersCanWriteIsNotUsed) {
  constexpr uid_t kOther = 65533;   // any other user
  constexpr gid_t kNogroup = 65534; // nobody's group: nobody can write a folder of it
  // make prepares the application folder, beside is the expected choice, and needsRoot marks rows
  // that rely on chown.
  const struct {
    const char* name;
    void (*make)(const fs::path& app);
    bool beside;
    bool needsRoot;
  } rows[] = {
      {"our converted_files, 0755", [](const fs::path& a) { fs::create_directory(a / "converted_files"); }, true, false},
      {"converted_files not made yet", [](const fs::path&) {}, true, false},
      {"converted_files open to all",
       [](const fs::path& a) { fs::create_directory(a / "converted_files"); chmod((a / "converted_files").c_str(), 0777); },
       false, false},
      {"converted_files open to all with the sticky bit",
       [](const fs::path& a) { fs::create_directory(a / "converted_files"); chmod((a / "converted_files").c_str(), 01777); },
       true, false},
      {"tempf open to all",
       [](const fs::path& a) { fs::create_directory(a / "tempf"); chmod((a / "tempf").c_str(), 0777); }, false, false},
      {"the application folder open to all", [](const fs::path& a) { chmod(a.c_str(), 0777); }, false, false},
      {"the application folder open to all with the sticky bit", [](const fs::path& a) { chmod(a.c_str(), 01777); },
       true, false},
      {"converted_files a link to a folder open to all",
       [](const fs::path& a) {
         // The link sits inside the application folder but points at a 0777 sibling outside it;
         // the row expects the folder beside the program to be refused.
         fs::create_directory(a.parent_path() / "open-elsewhere");
         chmod((a.parent_path() / "open-elsewhere").c_str(), 0777);
         fs::create_directory_symlink(a.parent_path() / "open-elsewhere", a / "converted_files");
       },
       false, false},
      {"converted_files someone else's, 0755",
       [](const fs::path& a) {
         fs::create_directory(a / "converted_files");
         // A failed chown is recorded as a failure but the row goes on; rows like this run only as
         // root.
         if (chown((a / "converted_files").c_str(), kOther, kOther) != 0) ADD_FAILURE() << "chown needs root";
       },
       false, true},
      {"converted_files writable by a group with other members",
       [](const fs::path& a) {
         fs::create_directory(a / "converted_files");
         // A group write bit for a group other than root's is enough to refuse the folder.
         if (chown((a / "converted_files").c_str(), 0, kNogroup) != 0) ADD_FAILURE() << "chown needs root";
         chmod((a / "converted_files").c_str(), 0775);
       },
       false, true},
      {"converted_files writable by root's group alone",
       [](const fs::path& a) {
         fs::create_directory(a / "converted_files");
         // The same 0775 mode is accepted when the group is root's own.
         if (chown((a / "converted_files").c_str(), 0, 0) != 0) ADD_FAILURE() << "chown needs root";
         chmod((a / "converted_files").c_str(), 0775);
       },
       true, true},
  };
  // Counts rows so each one gets its own fresh parent, and no row sees another's leftovers, such
  // as the open-elsewhere sibling.
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Rows marked needsRoot are left out when the test runs without root.
    if (row.needsRoot && geteuid() != 0) continue;  // another user's folder or group needs root to make
    // app is one level down so rows can chmod it, and the link row can place a sibling next to it,
    // without touching the fresh folder itself.
    const fs::path app = kxtest::freshDir("shared-app-" + std::to_string(++n)) / "app";
    fs::create_directory(app);
    // Starting from a known 0755 keeps the umask out of the case; each row then changes only what
    // it names.
    chmod(app.c_str(), 0755);
    row.make(app);
    const auto folders = kx::chooseWorkFolders(app.string());
    if (row.beside) {
      EXPECT_EQ(folders.besideProgram, app.string());
      EXPECT_EQ(folders.conversionFolder, (app / "converted_files").string());
      // No notice is due when the folders beside the program are used.
      EXPECT_EQ(kx::sharedFolderNotice(folders), "");
    } else {
      EXPECT_EQ(folders.besideProgram, "");
      // The fallback is computed from this process's real environment, because this test has no
      // fixture that replaces HOME.
      EXPECT_EQ(folders.conversionFolder, kx::perUserWorkFolders(kx::currentUserPlaces()).conversionFolder);
      // Said once, naming the folder others can write and the one used instead.
      EXPECT_EQ(folders.sharedFolder.rfind(app.string(), 0), 0u) << folders.sharedFolder;
      const std::string notice = kx::sharedFolderNotice(folders);
      // The notice must name both the folder others can write and the folder used instead.
      EXPECT_NE(notice.find(folders.sharedFolder + " can be written by other users"), std::string::npos) << notice;
      EXPECT_NE(notice.find(folders.conversionFolder), std::string::npos) << notice;
    }
    // Some rows leave the application folder at 0777 or 01777; it is put back to 0755.
    chmod(app.c_str(), 0755);
  }
}

// ---- Creating the folders

TEST(CreateWorkFolders, BesideTheProgramInPlaceAndAPlainFileCountsAsPresent) {
  const fs::path app = kxtest::freshDir("create-portable");
  // A plain file named tempf is taken as already present: it is neither replaced nor turned into a
  // folder.
  std::ofstream(app / "tempf") << "a file of that name";
  kx::createWorkFolders(kx::portableWorkFolders(app.string()));
  EXPECT_TRUE(fs::is_directory(app / "converted_files"));
  EXPECT_TRUE(fs::is_regular_file(app / "tempf"));

  // Beside a program whose folder is gone nothing is made.
  kx::createWorkFolders(kx::portableWorkFolders((app / "gone").string()));
  EXPECT_FALSE(fs::exists(app / "gone"));
}

TEST(CreateWorkFolders, TheUsersOwnWithTheirParents) {
  const fs::path home = kxtest::freshDir("create-home");
  // Neither Videos nor .cache exists in the fresh home, so creating the folders must make their
  // parents too.
  const auto folders = kx::perUserWorkFolders({home.string(), "", ""});
  kx::createWorkFolders(folders);
  EXPECT_TRUE(fs::is_directory(home / "Videos" / "Kestrelix"));
  EXPECT_TRUE(fs::is_directory(home / ".cache" / "kestrelix"));
}

// lstat reports a link's own mode, not its target's. Masking with 07777 keeps the permission,
// setuid, setgid and sticky bits and drops the file type. A failed lstat gives 0, which equals no
// mode expected here.
mode_t modeOf(const fs::path& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The output folder is the user's (their videos): their umask decides. The
// frame folder is Kestrelix's own and shows what is being worked on: 0700.
TEST(CreateWorkFolders, TheOutputFolderTakesTheUmaskAndTheFrameFolderIsPrivate) {
  // These masks give 0755, 0775 and 0700 for the output folder.
  for (const mode_t mask : {mode_t{022}, mode_t{002}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    const fs::path home = kxtest::freshDir("create-modes-" + std::to_string(mask));
    // umask applies to the whole process, so it is restored right after the one call that should
    // see it.
    const mode_t old = umask(mask);
    const auto used = kx::createWorkFolders(kx::perUserWorkFolders({home.string(), "", ""}));
    umask(old);
    EXPECT_EQ(modeOf(home / "Videos" / "Kestrelix"), 0777 & ~mask);
    // The frame folder is 0700 whatever the mask; with 022 it would otherwise be 0755.
    EXPECT_EQ(modeOf(home / ".cache" / "kestrelix"), 0700u);
    EXPECT_EQ(used.frameFolder, (home / ".cache" / "kestrelix").string());
  }
}

// A frame folder that is there already is used only when it is this user's
// own private folder; one that others could only read is closed to them.
TEST(CreateWorkFolders, AFrameFolderThatIsNotTheUsersOwnIsNotUsed) {
  // Each row prepares cache/kestrelix before the folders are created and states whether that
  // folder is kept as the frame folder.
  const struct {
    const char* name;
    void (*make)(const fs::path& folder, const fs::path& scratch);
    bool used;
  } rows[] = {
      {"ours, 0700", [](const fs::path& f, const fs::path&) { fs::create_directory(f); chmod(f.c_str(), 0700); }, true},
      {"ours, readable by others", [](const fs::path& f, const fs::path&) { fs::create_directory(f); chmod(f.c_str(), 0755); }, true},
      {"ours, writable by others", [](const fs::path& f, const fs::path&) { fs::create_directory(f); chmod(f.c_str(), 0777); }, false},
      {"a link to a folder of ours",
       [](const fs::path& f, const fs::path& s) { fs::create_directory(s / "real"); fs::create_directory_symlink(s / "real", f); },
       false},
      {"someone else's",
       [](const fs::path& f, const fs::path&) {
         fs::create_directory(f);
         chmod(f.c_str(), 0700);
         // A failed chown is recorded as a failure; this row runs only as root.
         if (chown(f.c_str(), 65533, 65533) != 0) ADD_FAILURE() << "chown needs root";
       },
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The row that needs chown is skipped when the test runs without root.
    if (geteuid() != 0 && std::string(row.name) == "someone else's") continue;
    // The row's index within the array gives each row a distinct scratch folder.
    const fs::path scratch = kxtest::freshDir("frame-folder-" + std::to_string(&row - rows));
    const fs::path cache = scratch / "cache";
    fs::create_directories(cache);
    row.make(cache / "kestrelix", scratch);
    // scratch/home is never created. The cache home is passed explicitly and is absolute, so the
    // frame folder is cache/kestrelix.
    const auto used = kx::createWorkFolders(kx::perUserWorkFolders({(scratch / "home").string(), "", cache.string()}));
    if (row.used) {
      EXPECT_EQ(used.frameFolder, (cache / "kestrelix").string());
      // A folder of ours that was 0755 is kept, but narrowed to 0700.
      EXPECT_EQ(modeOf(cache / "kestrelix"), 0700u);
    } else {
      // A refused folder is replaced by the fallback, which is non-empty and serves as its own
      // short form.
      EXPECT_EQ(used.frameFolder, kx::fallbackAliasFolder());
      EXPECT_NE(used.frameFolder, "");
      EXPECT_EQ(used.shortFrameFolder(), used.frameFolder) << "the private folder needs no alias";
    }
    // Every row, used or not, expects refusedFrameFolder to stay empty.
    EXPECT_EQ(used.refusedFrameFolder, "");
  }
  // The fallback folder lies outside the fresh folders and is shared by all rows, so it is removed
  // once at the end. The error_code overload keeps a failed removal from throwing.
  std::error_code ec;
  fs::remove_all(kx::fallbackAliasFolder(), ec);
}

// ---- The command texts

TEST(WorkFolderCommands, BesideTheProgramTheTextsAreThoseOfTheApplicationFolder) {
  // A short-safe folder and one that needs an alias.
  for (const std::string name : {"portable", "Portable App"}) {
    SCOPED_TRACE(name);
    const fs::path app = kxtest::freshDir(name);
    const auto folders = kx::portableWorkFolders(app.string());
    kx::createWorkFolders(folders);
    // An empty result would make the expected texts below meaningless, so the test stops there.
    const std::string shortApp = kx::ShortPath(app.string());
    ASSERT_NE(shortApp, "");
    // Second 1 becomes "-ss 1", and the tool and frame paths are built from the short application
    // folder, each quoted.
    EXPECT_EQ(kx::frameGrabCommand(shortApp, 1, "/v.mp4", folders.shortFrameFolder()),
              "\"" + shortApp + "/tools/toolsout/vv-ffmpeg.exe\" -ss 1 -i \"/v.mp4\" -y -an -vframes 1 -f mjpeg \"" +
                  shortApp + "/tempf/tempfr.jpg\"");
    // The output file keeps the source name's spaces and case, with "resized-" put in front.
    EXPECT_EQ(kx::conversionOutputFile(folders.shortConversionFolder(), "A b.MP4"),
              shortApp + "/converted_files/resized-A b.MP4");
  }
}

TEST(WorkFolderCommands, TheUsersOwnGoThroughTheirShortForm) {
  // A home name with spaces, so the created folders need a short form.
  const fs::path home = kxtest::freshDir("Home Of Ann");
  const auto folders = kx::perUserWorkFolders({home.string(), "", ""});

  // Missing folders have no short form: the real path stands in.
  EXPECT_EQ(folders.shortConversionFolder(), folders.conversionFolder);
  EXPECT_EQ(folders.shortFrameFolder(), folders.frameFolder);

  kx::createWorkFolders(folders);
  const std::string shortOut = folders.shortConversionFolder();
  EXPECT_TRUE(kx::isShortSafe(shortOut)) << shortOut;
  // After creation the short form is short-safe and resolves to the same folder.
  EXPECT_EQ(fs::canonical(shortOut), fs::canonical(folders.conversionFolder));
  EXPECT_TRUE(kx::isShortSafe(folders.shortFrameFolder())) << folders.shortFrameFolder();
  EXPECT_EQ(fs::canonical(folders.shortFrameFolder()), fs::canonical(folders.frameFolder));
  // The frame file is tempfr.jpg inside whichever frame folder form is passed in.
  EXPECT_EQ(kx::frameFilePath(folders.shortFrameFolder()), folders.shortFrameFolder() + "/tempfr.jpg");
}

}  // namespace
