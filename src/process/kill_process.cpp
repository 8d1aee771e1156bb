#include "process/kill_process.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>

namespace kx {
namespace {

// The file name of the program a process was started from: the base name of
// /proc/PID/exe (whose target gains " (deleted)" when the file was removed or
// replaced), or /proc/PID/comm where exe cannot be read (another user's
// process, a kernel thread). comm holds at most 15 characters.
std::string executableName(const std::string& procDir) {
  char target[4096];
  const ssize_t n = readlink((procDir + "/exe").c_str(), target, sizeof target);
  if (n > 0) {
    std::string path(target, static_cast<std::size_t>(n));
    constexpr std::string_view deleted = " (deleted)";
    if (path.ends_with(deleted)) path.resize(path.size() - deleted.size());
    return path.substr(path.rfind('/') + 1);
  }
  std::ifstream comm(procDir + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

bool endsWithIgnoringCase(std::string_view text, std::string_view tail) {
  if (tail.size() > text.size()) return false;
  text.remove_prefix(text.size() - tail.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(tail[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

void KillProcess(std::string_view name) {
  if (name.empty()) return;
  DIR* proc = opendir("/proc");
  if (!proc) return;  // no process list: nothing is terminated
  while (const dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    try {
      if (endsWithIgnoringCase(executableName(std::string("/proc/") + entry->d_name), name)) {
        kill(static_cast<pid_t>(pid), SIGKILL);  // a failure leaves the process running
      }
    } catch (...) {
      // Out of memory for one name: skip that process, as a failed open would.
    }
  }
  closedir(proc);
}

}  // namespace kx
