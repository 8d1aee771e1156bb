// SPDX-License-Identifier: GPL-3.0-or-later
// ShortPath on real files: aliases for names that need quotes or keep their
// letter case, the path itself for names that need neither, and the checks on
// the alias folder. XDG_RUNTIME_DIR is pointed at scratch folders of the test.

#include "platform/short_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Lower-cases one byte at a time through unsigned char, so each byte of a multi-byte name is
// handled on its own. The tests use it to check that an alias still opens its file after being
// lower-cased.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Reads the whole file in binary. A file that cannot be opened yields an empty string rather than
// an error.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// stat follows links, so an alias and the file it points to compare equal by device and inode. The
// result is false when either path cannot be stat'ed.
bool sameFile(const fs::path& a, const fs::path& b) {
  struct stat sa {}, sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// A scratch folder whose own path is short-safe (the build folder may not be).
fs::path safeScratch(const std::string& name) {
  fs::path dir = kxtest::freshDir(name);
  // The build folder may hold capitals or blanks, in which case the fixed /tmp path keyed by the
  // real uid is used instead.
  if (kx::isShortSafe(dir.string())) return dir;
  dir = fs::path("/tmp") / ("kx-short-path-test-" + std::to_string(getuid())) / name;
  // Removing the folder first gives every call an empty folder, even when a run before left files
  // behind.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// A refused alias folder is not used: the alias is made in this process's
// private fallback folder, and still opens the file after lower-casing.
void expectFallbackAlias(const fs::path& file, const fs::path& refused) {
  const std::string alias = kx::ShortPath(file.string());
  ASSERT_NE(alias, "") << "no command may be built on an empty path";
  // The alias must sit directly in this process's fallback folder, not just in some folder outside
  // the refused one.
  EXPECT_EQ(fs::path(alias).parent_path(), kx::fallbackAliasFolder());
  // rfind at position 0 is a prefix test: a result of 0 would mean the alias lies under the
  // refused path.
  EXPECT_NE(alias.rfind(refused.string(), 0), 0u) << alias << " lies in the refused " << refused;
  EXPECT_TRUE(kx::isShortSafe(alias)) << alias;
  EXPECT_TRUE(sameFile(lower(alias), file));
}

// The fixture saves XDG_RUNTIME_DIR and whether it was set at all, so TearDown can restore it or
// unset it. It then points the variable at an owner-only scratch folder.
class ShortPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    hadRuntime_ = old != nullptr;
    if (old) oldRuntime_ = old;
    // files_ keeps the freshDir path, which need not be short-safe. The files the tests make there
    // get blanks or capitals in their names anyway, so they need aliases.
    files_ = kxtest::freshDir("files");
    runtime_ = safeScratch("runtime");
    // Owner-only, so that the runtime folder itself matches what the alias folder checks expect of
    // a private place.
    fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  void TearDown() override {
    // The fallback folder of this test program does not outlive it in /tmp.
    std::error_code ec;
    // The error_code overload keeps a missing folder from throwing during teardown.
    fs::remove_all(kx::fallbackAliasFolder(), ec);
    if (hadRuntime_) {
      setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
  }

  // The layout the alias folder is expected to have: runtime/kestrelix/short. The refusal tests
  // corrupt it one level at a time.
  fs::path aliasFolder() const { return runtime_ / "kestrelix" / "short"; }

  fs::path files_;
  fs::path runtime_;
  bool hadRuntime_ = false;
  std::string oldRuntime_;
};

// ShortPath gives "" for an empty path, a missing file, a missing parent folder and a dangling
// link. The last case shows the link is followed, and no alias is made for a target that does not
// exist.
TEST_F(ShortPathTest, MissingPathGivesEmpty) {
  EXPECT_EQ(kx::ShortPath(""), "");
  EXPECT_EQ(kx::ShortPath((files_ / "missing.mp4").string()), "");
  EXPECT_EQ(kx::ShortPath((files_ / "No Folder" / "Trip.MP4").string()), "");
  fs::create_symlink(files_ / "nowhere", files_ / "Dangling Link");
  EXPECT_EQ(kx::ShortPath((files_ / "Dangling Link").string()), "");
}

// A path that is already short-safe is returned unchanged, for a file and for a folder alike, and
// no alias is made for it.
TEST_F(ShortPathTest, ShortSafePathComesBackAsItIs) {
  const fs::path dir = safeScratch("safe");
  const fs::path file = dir / "clip_01-a.mp4";
  writeFile(file, "x");
  EXPECT_EQ(kx::ShortPath(file.string()), file.string());
  EXPECT_EQ(kx::ShortPath(dir.string()), dir.string());
}

TEST_F(ShortPathTest, RelativeShortSafePathComesBackAbsolute) {
  const fs::path dir = safeScratch("relative");
  writeFile(dir / "v.mp4", "x");
  const fs::path previous = fs::current_path();
  fs::current_path(dir);
  // The relative name is resolved against the current folder. That folder is restored right after
  // the call, so later tests run in the folder they started in.
  const std::string got = kx::ShortPath("v.mp4");
  fs::current_path(previous);
  EXPECT_EQ(got, (dir / "v.mp4").string());
}

struct NameCase {
  const char* name;
  const char* fileName;
  // The alias ends with the file's last extension, lower-cased, or with nothing when there is none
  // or it is not short-safe. For example, "Archive.Tar.GZ" gives ".gz" and "odd.M P4" gives "".
  const char* extension;  // what the alias ends with
};

class ShortPathAlias : public ShortPathTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ShortPathAlias, OpensTheSameFileAfterLowerCasing) {
  const fs::path folder = files_ / "My Videos";
  fs::create_directories(folder);
  const fs::path file = folder / GetParam().fileName;
  const std::string content = std::string("content of ") + GetParam().name;
  writeFile(file, content);

  const std::string alias = kx::ShortPath(file.string());
  ASSERT_NE(alias, "");
  EXPECT_TRUE(kx::isShortSafe(alias)) << alias;
  EXPECT_EQ(fs::path(alias).parent_path(), aliasFolder());
  EXPECT_TRUE(alias.ends_with(GetParam().extension)) << alias;
  // The alias is already all lower-case, so a tool that lower-cases its arguments leaves it
  // untouched.
  EXPECT_EQ(lower(alias), alias);
  EXPECT_EQ(readFile(lower(alias)), content);
  // Reading through the alias proves the content, and comparing inodes proves it is the same file
  // rather than a copy.
  EXPECT_TRUE(sameFile(lower(alias), file));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShortPathAlias,
    ::testing::Values(NameCase{"blanksAndUpperCase", "Holiday Trip.MP4", ".mp4"},
                      NameCase{"upperCaseOnly", "CLIP.mkv", ".mkv"},
                      NameCase{"quotes", "say \"cheese\" 'now'.avi", ".avi"},
                      NameCase{"nonAscii", "ünïcødé видео.Webm", ".webm"},
                      NameCase{"tab", "tab\there.flv", ".flv"},
                      NameCase{"shellCharacters", "$HOME `x` ; | && *.mov", ".mov"},
                      NameCase{"noExtension", "Read Me", ""},
                      NameCase{"lastExtensionOnly", "Archive.Tar.GZ", ".gz"},
                      NameCase{"unsafeExtensionLeftOut", "odd.M P4", ""},
                      NameCase{"nonAsciiExtensionLeftOut", "odd.vidé", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder gets an alias too. Paths built under the alias, such as alias + "/tempf/tempfr.jpg",
// then reach the files inside the real folder.
TEST_F(ShortPathTest, FolderAliasReachesTheFilesInside) {
  const fs::path app = files_ / "Kestrelix App";
  fs::create_directories(app / "tempf");
  writeFile(app / "tempf" / "tempfr.jpg", "frame");
  const std::string alias = kx::ShortPath(app.string());
  ASSERT_NE(alias, "");
  EXPECT_TRUE(kx::isShortSafe(alias));
  EXPECT_EQ(readFile(alias + "/tempf/tempfr.jpg"), "frame");
}

// The same path gives the same alias on every call, different paths give different aliases, and
// each alias opens its own file.
TEST_F(ShortPathTest, SamePathGivesTheSameAliasAndOthersDiffer) {
  writeFile(files_ / "A Clip.mp4", "a");
  writeFile(files_ / "B Clip.mp4", "b");
  const std::string a1 = kx::ShortPath((files_ / "A Clip.mp4").string());
  const std::string a2 = kx::ShortPath((files_ / "A Clip.mp4").string());
  const std::string b = kx::ShortPath((files_ / "B Clip.mp4").string());
  ASSERT_NE(a1, "");
  EXPECT_EQ(a1, a2);
  EXPECT_NE(a1, b);
  EXPECT_EQ(readFile(b), "b");
}

// An alias name that already exists but points wrong is taken over under the same name. Afterwards
// it points at the requested file again.
TEST_F(ShortPathTest, StaleAliasIsReplaced) {
  writeFile(files_ / "Wanted.mp4", "wanted");
  writeFile(files_ / "Other.mp4", "other");
  const std::string alias = kx::ShortPath((files_ / "Wanted.mp4").string());
  ASSERT_NE(alias, "");

  // The alias now points elsewhere (left from an older file at that name, or
  // tampered with): the next call puts it right, under the same name.
  fs::remove(alias);
  // The alias name is now made to point at Other.mp4.
  fs::create_symlink(files_ / "Other.mp4", alias);
  EXPECT_EQ(kx::ShortPath((files_ / "Wanted.mp4").string()), alias);
  EXPECT_EQ(readFile(alias), "wanted");

  // A plain file in its place is replaced as well.
  fs::remove(alias);
  // A plain file at the alias name must end up as a link again, not be read through or left in
  // place.
  writeFile(alias, "not a link");
  EXPECT_EQ(kx::ShortPath((files_ / "Wanted.mp4").string()), alias);
  EXPECT_EQ(readFile(alias), "wanted");
  EXPECT_TRUE(fs::is_symlink(alias));

  // No temporary links are left lying around.
  int entries = 0;
  // Exactly one entry means only the alias itself remains, and any link made on the way to
  // replacing it is gone.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(aliasFolder())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST_F(ShortPathTest, AliasFolderIsPrivate) {
  writeFile(files_ / "A B.mp4", "x");
  ASSERT_NE(kx::ShortPath((files_ / "A B.mp4").string()), "");
  // lstat does not follow links, so both levels must be real folders with mode 0700, owned by the
  // effective uid.
  for (const fs::path& dir : {runtime_ / "kestrelix", aliasFolder()}) {
    struct stat st {};
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
    EXPECT_EQ(st.st_uid, geteuid());
  }
}

TEST_F(ShortPathTest, AliasFolderThatIsASymlinkIsRefused) {
  writeFile(files_ / "A B.mp4", "x");
  const fs::path elsewhere = safeScratch("elsewhere");
  fs::permissions(elsewhere, fs::perms::owner_all, fs::perm_options::replace);
  // The kestrelix level is made a link to a private folder elsewhere. It is refused anyway,
  // shortAliasFolder reports "", and nothing is made through the link.
  fs::create_directory_symlink(elsewhere, runtime_ / "kestrelix");
  expectFallbackAlias(files_ / "A B.mp4", runtime_ / "kestrelix");
  EXPECT_EQ(kx::shortAliasFolder(), "");
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(ShortPathTest, InnerAliasFolderThatIsASymlinkIsRefused) {
  writeFile(files_ / "A B.mp4", "x");
  const fs::path elsewhere = safeScratch("elsewhere-inner");
  fs::create_directories(runtime_ / "kestrelix");
  fs::permissions(runtime_ / "kestrelix", fs::perms::owner_all, fs::perm_options::replace);
  // The kestrelix folder itself is fine here, but its short folder is a link. Nothing may be
  // written into the link's target.
  fs::create_directory_symlink(elsewhere, aliasFolder());
  expectFallbackAlias(files_ / "A B.mp4", runtime_ / "kestrelix");
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(ShortPathTest, AliasFolderThatIsNotAFolderIsRefused) {
  writeFile(files_ / "A B.mp4", "x");
  fs::create_directories(runtime_ / "kestrelix");
  fs::permissions(runtime_ / "kestrelix", fs::perms::owner_all, fs::perm_options::replace);
  // A plain file stands where the short folder should be. It is refused and left exactly as it
  // was.
  writeFile(aliasFolder(), "a file");
  expectFallbackAlias(files_ / "A B.mp4", runtime_ / "kestrelix");
  EXPECT_EQ(readFile(aliasFolder()), "a file");
}

TEST_F(ShortPathTest, AliasFolderWritableByOthersIsRefused) {
  writeFile(files_ / "A B.mp4", "x");
  fs::create_directories(runtime_ / "kestrelix");
  // A kestrelix folder with mode 0777 is refused, and short is not even made inside it.
  fs::permissions(runtime_ / "kestrelix", fs::perms::all, fs::perm_options::replace);
  expectFallbackAlias(files_ / "A B.mp4", runtime_ / "kestrelix");
  EXPECT_FALSE(fs::exists(aliasFolder())) << "nothing is made inside a folder others may write";
}

// Unlike the 0777 case, folders of the user's own that others may only read are tightened to 0700
// and then used.
TEST_F(ShortPathTest, OwnAliasFolderThatOthersMayReadIsClosedAndUsed) {
  writeFile(files_ / "A B.mp4", "x");
  fs::create_directories(aliasFolder());
  for (const fs::path& dir : {runtime_ / "kestrelix", aliasFolder()}) ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  const std::string alias = kx::ShortPath((files_ / "A B.mp4").string());
  EXPECT_EQ(fs::path(alias).parent_path(), aliasFolder());
  for (const fs::path& dir : {runtime_ / "kestrelix", aliasFolder()}) {
    struct stat st {};
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
  }
}

// The fallback folder must be non-empty, short-safe, a real folder with mode 0700 owned by the
// effective uid, and the same on a second call.
TEST_F(ShortPathTest, FallbackFolderIsPrivateShortSafeAndTheSameWhileItLasts) {
  const std::string folder = kx::fallbackAliasFolder();
  ASSERT_NE(folder, "");
  EXPECT_TRUE(kx::isShortSafe(folder)) << folder << " must survive lower-casing";
  struct stat st {};
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_EQ(kx::fallbackAliasFolder(), folder);
  // Replaced by a link (a cleaner removed it, someone planted one): a new one.
  fs::remove_all(folder);
  const fs::path elsewhere = safeScratch("fallback-elsewhere");
  fs::create_directory_symlink(elsewhere, folder);
  // Once the fallback path is a link, a new and different folder must be given instead of the
  // link.
  const std::string again = kx::fallbackAliasFolder();
  EXPECT_NE(again, folder);
  EXPECT_NE(again, "");
  // Only the planted link is removed here; TearDown removes the new fallback folder.
  fs::remove(folder);
}

TEST_F(ShortPathTest, RuntimeFolderThatIsNotShortSafeFallsBackToTmp) {
  // Capitals make the runtime path unsafe, so the alias folder moves to /tmp. With an effective
  // uid of 1000 it would be "/tmp/kestrelix-1000/short". Nothing is made in the runtime folder.
  const fs::path upper = kxtest::freshDir("Runtime With Capitals");
  setenv("XDG_RUNTIME_DIR", upper.c_str(), 1);
  const std::string expected = "/tmp/kestrelix-" + std::to_string(geteuid()) + "/short";
  EXPECT_EQ(kx::shortAliasFolder(), expected);
  writeFile(files_ / "Fallback Clip.MP4", "fallback");
  const std::string alias = kx::ShortPath((files_ / "Fallback Clip.MP4").string());
  EXPECT_EQ(fs::path(alias).parent_path(), expected);
  EXPECT_EQ(readFile(lower(alias)), "fallback");
  EXPECT_FALSE(fs::exists(upper / "kestrelix"));
}

TEST_F(ShortPathTest, UnsetRuntimeFolderFallsBackToTmp) {
  unsetenv("XDG_RUNTIME_DIR");
  // An unset runtime folder leads to the same /tmp path as an unsafe one.
  EXPECT_EQ(kx::shortAliasFolder(), "/tmp/kestrelix-" + std::to_string(geteuid()) + "/short");
}

// The one rule both the window and the conversion host run a command by.
TEST_F(ShortPathTest, CommandPathsAreShortWhenEveryFolderAndAnExistingVideoHaveShortForms) {
  // A command may run only when every folder has a short form and an existing video has one too. A
  // missing video without a short form still passes, as does an empty video path.
  writeFile(files_ / "A B.mp4", "x");
  const std::string video = (files_ / "A B.mp4").string();
  const std::string missing = (files_ / "gone.mp4").string();
  EXPECT_TRUE(kx::commandPathsShort(video, "/s/ab.mp4", {"/s/app", "/s/out"}));
  EXPECT_FALSE(kx::commandPathsShort(video, "/s/ab.mp4", {"/s/app", ""})) << "a folder without a short form";
  EXPECT_FALSE(kx::commandPathsShort(video, "/s/ab.mp4", {"", "/s/out"})) << "a folder without a short form";
  EXPECT_FALSE(kx::commandPathsShort(video, "", {"/s/app", "/s/out"})) << "an existing video without one";
  EXPECT_TRUE(kx::commandPathsShort(missing, "", {"/s/app", "/s/out"})) << "a missing video fails in the tool";
  EXPECT_TRUE(kx::commandPathsShort("", "", {"/s/app"}));
}

TEST_F(ShortPathTest, RefusalNamesTheCallersFolderThenTheAliasFolderThenTheProgramsFolder) {
  // A non-empty folder of the caller's own is named first, whatever the state of the alias folder.
  EXPECT_EQ(kx::shortPathsRefusal("/home/u/.cache/kestrelix", "/opt/app"),
            kx::noPrivateFolderMessage("/home/u/.cache/kestrelix"));
  // With no caller folder and no refused alias folder, the program's folder is named.
  EXPECT_EQ(kx::shortPathsRefusal("", "/opt/app"), kx::noPrivateFolderMessage("/opt/app"));
  // create_directory_symlink fails on an existing name, so whatever is there is removed first.
  fs::remove_all(runtime_ / "kestrelix");  // made usable above
  fs::create_directory_symlink(safeScratch("elsewhere-refusal"), runtime_ / "kestrelix");
  EXPECT_NE(kx::refusedAliasFolder(), "");
  // Once the alias folder is refused and the caller gives no folder of its own, the refused alias
  // folder is named.
  EXPECT_EQ(kx::shortPathsRefusal("", "/opt/app"), kx::noPrivateFolderMessage(kx::refusedAliasFolder()));
  EXPECT_EQ(kx::shortPathsRefusal("/home/u/.cache/kestrelix", "/opt/app"),
            kx::noPrivateFolderMessage("/home/u/.cache/kestrelix"));
}

struct SafeCase {
  const char* name;
  const char* path;
  bool safe;
};

class IsShortSafe : public ::testing::TestWithParam<SafeCase> {};

// Only lower-case letters, digits and the four marks '/', '_', '-' and '.' are allowed. "/" counts
// as safe, while "" does not.
TEST_P(IsShortSafe, AllowsOnlyLowerCaseLettersDigitsAndFourMarks) {
  EXPECT_EQ(kx::isShortSafe(GetParam().path), GetParam().safe) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(Table, IsShortSafe,
                         ::testing::Values(SafeCase{"typicalPath", "/home/ann/v_1-2.mp4", true},
                                           SafeCase{"root", "/", true}, SafeCase{"empty", "", false},
                                           SafeCase{"upperCase", "/home/Ann/v.mp4", false},
                                           SafeCase{"blank", "/a b", false},
                                           SafeCase{"quote", "/a\"b", false},
                                           SafeCase{"tilde", "/a~1", false},
                                           SafeCase{"nonAscii", "/vid\xc3\xa9o", false},
                                           SafeCase{"backslash", "/a\\b", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
