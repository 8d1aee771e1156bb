// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/short_path.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/alias_prune.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

bool isShortSafeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '.' || c == '_' ||
         c == '-';
}

// Creates `dir` with mode 0700 when it is missing, then accepts it only as a
// real directory (lstat: a symbolic link is refused, not followed) owned by
// this user that nobody else may write into. Anyone able to write there could
// point an alias somewhere else between our check and the tool's open. One
// that others may only read or enter is closed to them.
bool ensurePrivateFolder(const std::string& dir) {
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return isPrivateFolder(dir);
}

// $XDG_RUNTIME_DIR/kestrelix when that is an absolute short-safe path, else
// /tmp/kestrelix-UID.
std::string aliasRoot() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string runtimeDir = runtime ? runtime : "";
  while (runtimeDir.size() > 1 && runtimeDir.back() == '/') runtimeDir.pop_back();
  if (runtimeDir.size() > 1 && runtimeDir.front() == '/' && isShortSafe(runtimeDir)) return runtimeDir + "/kestrelix";
  return "/tmp/kestrelix-" + std::to_string(geteuid());
}

// Like mkdtemp, but the unique part is lower-case letters and digits only:
// the folder's path must survive the conversion's lower-casing. "" when no
// folder could be made in `parent`.
std::string makeShortSafeTemporaryFolder(const std::string& parent, const std::string& prefix) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  struct stat st {};
  if (lstat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "";
  for (int attempt = 0; attempt < 32; ++attempt) {
    unsigned char bytes[12];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return "";
    std::string dir = parent + "/" + prefix;
    // 36^12 names; the slight lean of 256 % 36 does not make one guessable.
    for (const unsigned char byte : bytes) dir += kLetters[byte % 36];
    // mkdir fails on anything already there, a planted link included.
    if (mkdir(dir.c_str(), 0700) == 0) return isPrivateFolder(dir) ? dir : "";
    if (errno != EEXIST) return "";
  }
  return "";
}

// FNV-1a, 64 bits: stable across runs and builds, so the same path always gets
// the same alias name.
std::uint64_t stableHash(std::string_view text) {
  std::uint64_t h = 14695981039346656037ull;
  for (const unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// The extension of the path's file name in lower case (".mp4" for "Trip.MP4"),
// so that a tool that looks at the extension sees the real one. "" when there
// is none or it holds anything but letters, digits, "_" and "-".
std::string aliasExtension(const fs::path& path) {
  std::string ext = path.filename().extension().string();
  if (ext.size() < 2 || ext.size() > 16) return "";
  for (std::size_t i = 1; i < ext.size(); ++i) {
    char& c = ext[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (!isShortSafeChar(c) || c == '/' || c == '.') return "";
  }
  return ext;
}

std::string readLink(const std::string& link) {
  std::string target(4096, '\0');
  const ssize_t n = readlink(link.c_str(), target.data(), target.size());
  if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return "";
  target.resize(static_cast<std::size_t>(n));
  return target;
}

}  // namespace

bool isShortSafe(std::string_view path) {
  if (path.empty()) return false;
  for (const char c : path) {
    if (!isShortSafeChar(c)) return false;
  }
  return true;
}

bool isPrivateFolder(const std::string& dir) {
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return false;
  if ((st.st_mode & 0077) != 0 && chmod(dir.c_str(), 0700) != 0) return false;
  return true;
}

std::string shortAliasFolder() {
  const std::string root = aliasRoot();
  const std::string folder = root + "/short";
  if (!ensurePrivateFolder(root) || !ensurePrivateFolder(folder)) return "";
  return folder;
}

std::string fallbackAliasFolder() {
  // One per process, made once and checked at every use: it may have been
  // removed (a cleaner of /tmp) or replaced since.
  static std::mutex lock;
  static std::string made;
  const std::lock_guard<std::mutex> guard(lock);
  if (!made.empty() && isPrivateFolder(made)) return made;
  made.clear();
  std::vector<std::string> parents;
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir && tmpdir[0] == '/' && isShortSafe(tmpdir)) parents.emplace_back(tmpdir);
  for (const char* parent : {"/tmp", "/var/tmp", "/dev/shm"}) parents.emplace_back(parent);
  const std::string prefix = "kestrelix-" + std::to_string(geteuid()) + "-";
  for (std::string parent : parents) {
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    made = makeShortSafeTemporaryFolder(parent, prefix);
    if (!made.empty()) return made;
  }
  return "";
}

std::string usableAliasFolder() {
  std::string folder = shortAliasFolder();
  return folder.empty() ? fallbackAliasFolder() : folder;
}

std::string refusedAliasFolder() {
  if (!shortAliasFolder().empty()) return "";
  return aliasRoot() + "/short";
}

std::string noPrivateFolderMessage(const std::string& folder) {
  return "Kestrelix cannot use the folder " + folder +
         ": it is not a private folder of this user, and no other could be made in /tmp. Nothing was run.";
}

bool commandPathsShort(const std::string& video, const std::string& shortVideo,
                       std::initializer_list<std::string_view> shortFolders) {
  for (const std::string_view folder : shortFolders)
    if (folder.empty()) return false;
  struct stat st {};
  const bool videoMissing = video.empty() || stat(video.c_str(), &st) != 0;
  return videoMissing || !shortVideo.empty();
}

std::string shortPathsRefusal(const std::string& refusedFolder, const std::string& appFolder) {
  for (const std::string& folder : {refusedFolder, refusedAliasFolder()})
    if (!folder.empty()) return noPrivateFolderMessage(folder);
  return noPrivateFolderMessage(appFolder);
}

std::string ShortPath(const std::string& path) {
  try {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0) return "";
    std::error_code ec;
    // Not normalised: "link/.." must keep meaning what the kernel makes of it.
    const std::string target = fs::absolute(path, ec).string();
    if (ec) return "";
    if (isShortSafe(target)) return target;

    const std::string folder = usableAliasFolder();
    if (folder.empty()) return "";
    holdAliasFolder(folder);  // the links of a running program are never pruned
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(stableHash(target)));
    const std::string alias = folder + "/" + name + aliasExtension(target);
    if (readLink(alias) == target) return alias;

    // Missing or stale (pointing elsewhere): make the link under a name of its
    // own and rename it over the alias, so that no one ever sees a half-made or
    // missing alias.
    static unsigned counter = 0;
    const std::string temporary = folder + "/." + name + "-" + std::to_string(getpid()) + "-" +
                                  std::to_string(++counter) + ".tmp";
    if (symlink(target.c_str(), temporary.c_str()) != 0) return "";
    if (rename(temporary.c_str(), alias.c_str()) != 0) {
      unlink(temporary.c_str());
      return "";
    }
    return alias;
  } catch (...) {
    return "";
  }
}

}  // namespace kx
