// SPDX-License-Identifier: GPL-3.0-or-later
// The frame grab in a frame folder that another user can write: links that
// user planted at every name the grab could create are never written through,
// and a temporary left by a killed grab goes at the next grab (only ours).

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "media_fixtures.h"
#include "mediatool/frame_file.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kVictim = 65534;    // nobody
constexpr uid_t kAttacker = 65533;  // any other uid

std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void becomeOrExit(uid_t uid) {
  if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) _exit(125);
}

int exitCodeOf(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

/// A pid that no process holds now: a child's, once it is reaped.
long deadPid() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  exitCodeOf(pid);
  return pid;
}

void writeFile(const fs::path& path, const std::string& text, uid_t owner) {
  std::ofstream(path, std::ios::binary) << text;
  ASSERT_EQ(chown(path.c_str(), owner, owner), 0) << path;
}

struct Planted {
  fs::path folder;       // the shared frame folder, writable by everyone
  fs::path notes;        // the victim's files that links point at
  fs::path otherNotes;
};

TEST(SharedFrameFolder, PlantedLinksNeverLeadTheGrabToAnotherFile) {
  ASSERT_EQ(geteuid(), 0u) << "the case needs two users other than this one; run the tests as root";
  const fs::path base = kxtest::freshDir("planted");
  ASSERT_EQ(chmod(base.c_str(), 0755), 0);
  const fs::path home = base / "victim-home";
  fs::create_directory(home);
  ASSERT_EQ(chown(home.c_str(), kVictim, kVictim), 0);
  Planted p{base / "shared", home / "notes.txt", home / "other.txt"};
  fs::create_directory(p.folder);
  ASSERT_EQ(chown(p.folder.c_str(), kVictim, kVictim), 0);
  ASSERT_EQ(chmod(p.folder.c_str(), 0777), 0);  // a shared application folder
  writeFile(p.notes, "the victim's notes\n", kVictim);
  writeFile(p.otherNotes, "more notes\n", kVictim);
  const fs::path video = kxtest::samplePath("clip.mp4");
  const fs::path frame = p.folder / "tempfr.jpg";

  // The grab waits until the links are in place, so that its pid is known to
  // the one who plants them (the tool keeps its starter's pid through exec).
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  const pid_t grab = fork();
  if (grab == 0) {
    close(go[1]);
    char byte;
    if (read(go[0], &byte, 1) != 1) _exit(124);
    becomeOrExit(kVictim);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    const std::string tool = kxtest::convertTool().string();
    execl(tool.c_str(), tool.c_str(), "-ss", "1", "-i", video.c_str(), "-y", "-an", "-vframes", "1", "-f",
          "mjpeg", frame.c_str(), static_cast<char*>(nullptr));
    _exit(126);
  }
  close(go[0]);

  const long gone = deadPid();
  const pid_t attacker = fork();
  if (attacker == 0) {
    becomeOrExit(kAttacker);
    const std::string pid = std::to_string(grab);
    bool planted = symlink(p.notes.c_str(), frame.c_str()) == 0;
    // The temporary's name as the grab made it before, and every name of the
    // new pattern that a guess could reach.
    planted &= symlink(p.otherNotes.c_str(), (p.folder / (".tempfr.jpg." + pid + ".part")).c_str()) == 0;
    for (const char* unique : {"XXXXXX", "AAAAAA", "000000", "aaaaaa"})
      planted &= symlink(p.otherNotes.c_str(),
                         (p.folder / (".tempfr.jpg." + pid + "." + unique + ".part")).c_str()) == 0;
    // The attacker's own file of the temporary pattern, its maker gone: not
    // the victim's to remove.
    std::ofstream(p.folder / (".tempfr.jpg." + std::to_string(gone) + ".abcdef.part")) << "mine";
    _exit(planted ? 0 : 1);
  }
  ASSERT_EQ(exitCodeOf(attacker), 0) << "the links could not be planted";
  ASSERT_EQ(write(go[1], "g", 1), 1);
  close(go[1]);
  const int code = exitCodeOf(grab);

  EXPECT_EQ(fileBytes(p.notes), "the victim's notes\n");
  EXPECT_EQ(fileBytes(p.otherNotes), "more notes\n");
  // The grab put its own file where the link was.
  EXPECT_EQ(code, 0);
  struct stat st {};
  ASSERT_EQ(lstat(frame.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode)) << "the frame file is still the planted link";
  EXPECT_EQ(st.st_uid, kVictim);
  EXPECT_EQ(st.st_mode & 077, 0u) << "others may read the frame of the video being worked on";
  EXPECT_EQ(fileBytes(frame).substr(0, 2), "\xFF\xD8");
  EXPECT_TRUE(fs::exists(p.folder / (".tempfr.jpg." + std::to_string(gone) + ".abcdef.part")));
}

// ---- Temporaries a killed grab left

TEST(SharedFrameFolder, ANewGrabRemovesOnlyOurOwnStaleTemporaries) {
  const fs::path folder = kxtest::freshDir("stale");
  const std::string gone = std::to_string(deadPid());
  const std::string alive = std::to_string(getpid());
  const uid_t other = geteuid() == 0 ? kAttacker : geteuid();
  enum Kind { File, Link, OthersFile };
  const struct {
    const char* why;
    std::string name;
    Kind kind;
    bool removed;
  } rows[] = {
      {"ours, its grab gone", ".tempfr.jpg." + gone + ".Ab9xQz.part", File, true},
      {"ours, its grab still running", ".tempfr.jpg." + alive + ".Ab9xQz.part", File, false},
      {"a link of the pattern", ".tempfr.jpg." + gone + ".LiNk00.part", Link, false},
      {"another user's file of the pattern", ".tempfr.jpg." + gone + ".other1.part", OthersFile, other == geteuid()},
      {"another frame's temporary", ".other.jpg." + gone + ".Ab9xQz.part", File, false},
      {"the earlier pattern", ".tempfr.jpg." + gone + ".part", File, false},
      {"no pid", ".tempfr.jpg.x1.Ab9xQz.part", File, false},
      {"a unique part too short", ".tempfr.jpg." + gone + ".Ab9.part", File, false},
      {"not a temporary at all", "notes.txt", File, false},
  };
  const fs::path target = folder / "target.txt";
  std::ofstream(target) << "kept";
  for (const auto& row : rows) {
    const fs::path path = folder / row.name;
    if (row.kind == Link) {
      ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    } else {
      std::ofstream(path) << "x";
      if (row.kind == OthersFile) {
        ASSERT_EQ(chown(path.c_str(), other, other), 0);
      }
    }
  }
  kx::media::removeStaleFrameTemporaries((folder / "tempfr.jpg").string());
  for (const auto& row : rows) {
    std::error_code ec;
    EXPECT_EQ(!fs::exists(fs::symlink_status(folder / row.name, ec)), row.removed) << row.why;
  }
  EXPECT_EQ(fileBytes(target), "kept");
}

}  // namespace
