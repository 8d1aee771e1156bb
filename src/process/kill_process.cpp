// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/kill_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/text.h"
#include "common/tool_paths.h"
#include "process/child_process.h"

namespace kx {
namespace {

// A small file of /proc, read with plain read(): a process that is reaped
// while its file is read makes the read fail (ESRCH), which a stream turns into
// an exception that would end the whole search. "" when it cannot be read.
std::string procFile(const std::string& path) {
  std::string text(4096, '\0');
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  ssize_t n;
  do {
    n = read(fd, text.data(), text.size());
  } while (n < 0 && errno == EINTR);
  close(fd);
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return text;
}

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
  std::string name = procFile(procDir + "/comm");
  if (const auto end = name.find('\n'); end != std::string::npos) name.resize(end);
  return name;
}

// The parent of a process from /proc/PID/stat: "pid (comm) state ppid ...".
// comm may hold blanks and ")" itself, so the fields are read after the last
// ")". 0 when the process is gone.
pid_t parentOf(const std::string& procDir) {
  const std::string stat = procFile(procDir + "/stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  char state = 0;
  long parent = 0;
  if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &parent) != 2) return 0;
  return static_cast<pid_t>(parent);
}

// Every process now running below `root` in the process tree: children,
// their children and so on.
std::vector<pid_t> descendantsOf(pid_t root) {
  std::multimap<pid_t, pid_t> children;  // parent -> child
  DIR* proc = opendir("/proc");
  if (!proc) return {};  // no process list: nothing is terminated
  while (const dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    if (const pid_t parent = parentOf(std::string("/proc/") + entry->d_name); parent > 0)
      children.emplace(parent, static_cast<pid_t>(pid));
  }
  closedir(proc);

  std::vector<pid_t> found;
  std::set<pid_t> seen{root};  // guards against a pid reused while the list was read
  std::vector<pid_t> pending{root};
  while (!pending.empty()) {
    const pid_t parent = pending.back();
    pending.pop_back();
    const auto [first, last] = children.equal_range(parent);
    for (auto it = first; it != last; ++it) {
      if (!seen.insert(it->second).second) continue;
      found.push_back(it->second);
      pending.push_back(it->second);
    }
  }
  return found;
}

// The processes below us whose executable name ends with `name`, each as a
// pidfd opened before its name and parent were checked: a pid reused after the
// list was read then fails the check, and one reused after the check can no
// longer be reached through the pidfd.
std::vector<UniqueFd> descendantsNamed(std::string_view name) {
  std::vector<UniqueFd> found;
  const pid_t self = getpid();
  std::set<pid_t> ours{self};
  for (const pid_t pid : descendantsOf(self)) {
    const std::string procDir = "/proc/" + std::to_string(pid);
    UniqueFd pidfd = openProcessFd(pid);
    if (!pidfd) continue;  // gone already (or a kernel without pidfds: nothing is signalled blind)
    // descendantsOf lists parents before their children.
    if (!ours.contains(parentOf(procDir))) continue;
    ours.insert(pid);
    if (endsWithNoCase(executableName(procDir), name)) found.push_back(std::move(pidfd));
  }
  return found;
}

// Waits up to `limit` for every process of `pidfds` to end; those that ended
// are dropped from the list.
void waitForEnd(std::vector<UniqueFd>& pidfds, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!pidfds.empty()) {
    std::vector<pollfd> fds;
    for (const UniqueFd& fd : pidfds) fds.push_back({fd.get(), POLLIN, 0});
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    const int r = poll(fds.data(), fds.size(), static_cast<int>(left.count()));
    if (r < 0 && errno != EINTR) return;
    for (std::size_t i = fds.size(); i-- > 0;)
      if (fds[i].revents != 0) pidfds.erase(pidfds.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

}  // namespace

void KillProcess(std::string_view name) {
  if (name.empty()) return;
  try {
    // Only what this program started: another Kestrelix's tools, or another
    // user's program of the same name, are none of its business.
    for (const UniqueFd& pidfd : descendantsNamed(name))
      signalProcessFd(pidfd.get(), SIGKILL);  // a failure leaves the process running
  } catch (...) {
    // Out of memory while listing: nothing more is terminated, as with no list.
  }
}

void EndProcesses(std::string_view name, std::chrono::milliseconds grace) {
  if (name.empty()) return;
  try {
    std::vector<UniqueFd> running = descendantsNamed(name);
    for (const UniqueFd& pidfd : running) signalProcessFd(pidfd.get(), SIGTERM);
    waitForEnd(running, grace);
    for (const UniqueFd& pidfd : running) signalProcessFd(pidfd.get(), SIGKILL);
    waitForEnd(running, kKilledEndLimit);
  } catch (...) {
  }
}

void EndMediaTools(const EndByName& endByName) {
  for (const std::string_view name : {tools::kConverterName, tools::kProbeName}) {
    if (endByName)
      endByName(name);
    else
      EndProcesses(name, kToolEndGrace);
  }
}

}  // namespace kx
