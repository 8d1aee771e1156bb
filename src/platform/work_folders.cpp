// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/work_folders.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/short_path.h"
#include "process/child_process.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

constexpr const char* kConversionFolderName = "/converted_files";
constexpr const char* kFrameFolderName = "/tempf";

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string envText(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string homeFolder() {
  std::string home = envText("HOME");
  if (!home.empty()) return home;
  if (const passwd* entry = getpwuid(geteuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/";
}

/// The standard output of `xdg-user-dir VIDEOS`, its last line break removed;
/// "" when the program is missing or fails.
std::string askVideosFolder() {
  ChildPlan plan;
  plan.argv = {"xdg-user-dir", "VIDEOS"};
  plan.lookup = ChildPlan::Lookup::SearchPath;
  plan.pipes = {{STDOUT_FILENO}};
  std::optional<Child> child = startChild(plan);
  if (!child) return "";
  std::string answer;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(child->pipe(0).get(), buffer, sizeof buffer);
    if (n > 0) answer.append(buffer, static_cast<std::size_t>(n));
    else if (n < 0 && errno == EINTR) continue;
    else break;
  }
  child->pipe(0).reset();
  if (child->wait() != 0) return "";
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
  return answer;
}

/// True when nothing at all (not even a dangling link) carries the name.
bool absent(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::not_found;
}

// "" when the application folder has no short form: never a folder at the
// root of the file system.
std::string besideTheProgram(const std::string& appFolder, const char* name) {
  const std::string shortApp = ShortPath(appFolder);
  return shortApp.empty() ? "" : shortApp + name;
}

// Whether a user other than `self` belongs to group `gid`: a listed member,
// or a user whose own group it is.
bool groupHasOthers(gid_t gid, uid_t self) {
  const passwd* me = getpwuid(self);
  const std::string myName = me && me->pw_name ? me->pw_name : "";
  if (const group* entry = getgrgid(gid); entry && entry->gr_mem) {
    for (char** member = entry->gr_mem; *member; ++member)
      if (myName != *member) return true;
  }
  bool found = false;
  setpwent();
  while (const passwd* user = getpwent()) {
    if (user->pw_gid == gid && user->pw_uid != self) {
      found = true;
      break;
    }
  }
  endpwent();
  return found;
}

}  // namespace

std::string WorkFolders::shortConversionFolder() const {
  if (!besideProgram.empty()) return besideTheProgram(besideProgram, kConversionFolderName);
  const std::string alias = ShortPath(conversionFolder);
  return alias.empty() ? conversionFolder : alias;
}

std::string WorkFolders::shortFrameFolder() const {
  if (!besideProgram.empty()) return besideTheProgram(besideProgram, kFrameFolderName);
  if (frameFolder.empty()) return "";
  const std::string alias = ShortPath(frameFolder);
  return alias.empty() ? frameFolder : alias;
}

WorkFolders portableWorkFolders(const std::string& appFolder) {
  return {appFolder + kConversionFolderName, appFolder + kFrameFolderName, appFolder, "", ""};
}

WorkFolders perUserWorkFolders(const UserPlaces& places) {
  const std::string home = withoutTrailingSlashes(places.home);
  std::string videos = withoutTrailingSlashes(places.videosAnswer);
  // xdg-user-dir answers the home folder when no videos folder is configured.
  if (videos.empty() || videos.front() != '/' || videos == home) videos = home + "/Videos";
  std::string cache = withoutTrailingSlashes(places.cacheHome);
  // Relative values of the XDG variables are to be ignored.
  if (cache.empty() || cache.front() != '/') cache = home + "/.cache";
  return {videos + "/Kestrelix", cache + "/kestrelix", "", "", ""};
}

UserPlaces currentUserPlaces() {
  return {homeFolder(), askVideosFolder(), envText("XDG_CACHE_HOME")};
}

bool folderWritable(const std::string& folder) {
  // faccessat with AT_EACCESS judges the effective ids, and answers EROFS on a
  // read-only mount whoever asks.
  return faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool openToOthers(const std::string& folder) {
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  const uid_t self = geteuid();
  // Its owner may change its mode at any time.
  if (st.st_uid != self && st.st_uid != 0) return true;
  if ((st.st_mode & S_ISVTX) != 0) return false;
  if ((st.st_mode & S_IWOTH) != 0) return true;
  return (st.st_mode & S_IWGRP) != 0 && groupHasOthers(st.st_gid, self);
}

WorkFolders chooseWorkFolders(const std::string& appFolder) {
#ifndef KX_INSTALLED_COPY
  if (folderWritable(appFolder)) {
    // Another user who can swap or plant names there could lead a conversion
    // or a grab into their own files: such a place is not used.
    for (const std::string& folder :
         {appFolder, appFolder + kConversionFolderName, appFolder + kFrameFolderName}) {
      if (!openToOthers(folder)) continue;
      WorkFolders own = perUserWorkFolders(currentUserPlaces());
      own.sharedFolder = folder;
      return own;
    }
    return portableWorkFolders(appFolder);
  }
#else
  // The package's copy lives in a system folder; even a user who can write
  // there (root) gets folders of their own rather than files beside it.
  (void)appFolder;
#endif
  return perUserWorkFolders(currentUserPlaces());
}

std::string sharedFolderNotice(const WorkFolders& folders) {
  if (folders.sharedFolder.empty()) return "";
  return "kestrelix: " + folders.sharedFolder + " can be written by other users; using " +
         folders.conversionFolder + " for the converted files and " + folders.frameFolder +
         " for the preview frame instead\n";
}

WorkFolders createWorkFolders(const WorkFolders& folders) {
  WorkFolders made = folders;
  for (const std::string& folder : {folders.conversionFolder, folders.frameFolder}) {
    if (folder.empty() || !absent(folder)) continue;
    std::error_code ec;
    // Beside the program the folder is made in place, as it always was; the
    // user's own may need their parents (a fresh home has no Videos yet).
    if (!folders.besideProgram.empty()) fs::create_directory(folder, ec);
    else fs::create_directories(fs::path(folder).parent_path(), ec);
    // The output folder holds the user's videos and takes the user's umask;
    // the frame folder is Kestrelix's own and shows what is being worked on.
    if (folders.besideProgram.empty()) mkdir(folder.c_str(), folder == folders.frameFolder ? 0700 : 0777);
  }
  // The user's frame folder may sit where others write (XDG_CACHE_HOME=/tmp):
  // one that is not this user's own private folder is not used.
  if (folders.besideProgram.empty() && !folders.frameFolder.empty() && !isPrivateFolder(folders.frameFolder)) {
    made.frameFolder = fallbackAliasFolder();
    if (made.frameFolder.empty()) made.refusedFrameFolder = folders.frameFolder;
  }
  return made;
}

}  // namespace kx
