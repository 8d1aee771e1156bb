// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Looking at processes from a test, the one place that reads /proc: which of
// this process's children run a given program, whether one process still runs
// (a zombie does not) or is being killed, and what a process and its
// descendants are doing; and the one bounded wait for a condition.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kxtest {

/// /proc/PID/`what` (stat, comm, ...); "" when it cannot be read. Read with
/// plain read(): a process that ends meanwhile makes the read fail with ESRCH,
/// which a stream turns into an exception.
inline std::string procFileOf(pid_t pid, const char* what) {
  std::string text(4096, '\0');
  const int fd = open(("/proc/" + std::to_string(pid) + "/" + what).c_str(), O_RDONLY | O_CLOEXEC);
  const ssize_t n = fd < 0 ? -1 : read(fd, text.data(), text.size());
  if (fd >= 0) close(fd);
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return text;
}

/// The state letter and parent of a process from /proc/PID/stat; false when
/// it is gone (reaped).
inline bool processStat(pid_t pid, char& state, pid_t& parent) {
  const std::string text = procFileOf(pid, "stat");
  const auto close = text.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream rest(text.substr(close + 1));
  return static_cast<bool>(rest >> state >> parent);
}

/// The state letter of a process ('Z' for a zombie); 0 once it has left the
/// process table.
inline char processState(pid_t pid) {
  char state = 0;
  pid_t parent = 0;
  return pid > 0 && processStat(pid, state, parent) ? state : 0;
}

/// True while the process exists and has not exited (zombies have exited).
inline bool isRunning(pid_t pid) {
  char state = 0;
  pid_t parent = 0;
  return pid > 0 && processStat(pid, state, parent) && state != 'Z' && state != 'X';
}

/// Running children of `parentPid` whose program file is named `name` ("" for
/// any program).
inline std::vector<pid_t> runningChildrenOf(pid_t parentPid, const std::string& name = "") {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string id = entry.path().filename().string();
    if (id.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(id);
    char state = 0;
    pid_t parent = 0;
    if (!processStat(pid, state, parent) || parent != parentPid || state == 'Z') continue;
    if (name.empty()) {
      found.push_back(pid);
      continue;
    }
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink(entry.path() / "exe", ec);
    if (!ec && exe.filename() == name) found.push_back(pid);
  }
  return found;
}

/// The window's warm grabber runs the media tool too, for the time bar, from
/// a selection's first frame on; a count of a conversion's tools leaves it out.
inline bool isWarmGrabber(pid_t pid) {
  return procFileOf(pid, "cmdline").find(std::string("\0-kx-serve\0", 11)) != std::string::npos;
}

/// `pids` without the warm grabbers among them.
inline std::vector<pid_t> withoutWarmGrabbers(std::vector<pid_t> pids) {
  std::erase_if(pids, isWarmGrabber);
  return pids;
}

/// The ids of the process table, this process's own included.
inline std::vector<pid_t> allProcesses() {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string id = entry.path().filename().string();
    if (!id.empty() && id.find_first_not_of("0123456789") == std::string::npos) found.push_back(std::stoi(id));
  }
  return found;
}

/// Children of `parentPid` in the process table, zombies included.
inline std::vector<pid_t> childrenOf(pid_t parentPid) {
  std::vector<pid_t> found;
  for (const pid_t pid : allProcesses()) {
    char state = 0;
    pid_t parent = 0;
    if (processStat(pid, state, parent) && parent == parentPid) found.push_back(pid);
  }
  return found;
}

/// Running processes other than this one whose command line holds `text`.
inline std::vector<pid_t> processesMentioning(const std::string& text) {
  std::vector<pid_t> found;
  for (const pid_t pid : allProcesses()) {
    if (pid == getpid()) continue;
    // The whole command line: it may be longer than one read's worth.
    std::string cmdline;
    const int fd = open(("/proc/" + std::to_string(pid) + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) cmdline.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    if (cmdline.find(text) != std::string::npos && isRunning(pid)) found.push_back(pid);
  }
  return found;
}

/// A signal mask of /proc/PID/status ("SigBlk", "SigIgn", "SigPnd", ...) as a
/// number; all bits set when it cannot be read.
inline unsigned long long signalMask(pid_t pid, const std::string& field) {
  const std::string status = procFileOf(pid, "status");
  const auto at = status.find("\n" + field + ":");
  if (at == std::string::npos) return ~0ull;
  return std::strtoull(status.c_str() + at + field.size() + 2, nullptr, 16);
}

/// True when the process is on its way out: a SIGKILL waits to be taken
/// (SigPnd or ShdPnd of /proc/PID/status), or it is exiting (PF_EXITING in
/// the flags of /proc/PID/stat), or it has exited.
inline bool doomed(pid_t pid) {
  constexpr unsigned long long kSigkillBit = 1ull << (SIGKILL - 1);
  constexpr unsigned long kExiting = 0x4;  // PF_EXITING
  for (const char* field : {"SigPnd", "ShdPnd"}) {
    const unsigned long long pending = signalMask(pid, field);
    if (pending != ~0ull && (pending & kSigkillBit)) return true;
  }
  // After the name: state ppid pgrp session tty_nr tpgid flags.
  const std::string stat = procFileOf(pid, "stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return true;
  std::istringstream rest(stat.substr(close + 1));
  std::string state, skip;
  unsigned long flags = 0;
  rest >> state;
  for (int i = 0; i < 5; ++i) rest >> skip;
  return !(rest >> flags) || (flags & kExiting) != 0 || state == "Z" || state == "X";
}

/// Running children of this process whose program file is named `name`.
inline std::vector<pid_t> runningChildrenNamed(const std::string& name) {
  return runningChildrenOf(getpid(), name);
}

/// `root` and its running descendants, one line each, indented by depth: id,
/// state, what it waits in and its command line. For a failure's message: a
/// program that hangs shows where, and what it started (or forked) with it.
inline std::string describeProcessTree(pid_t root, int depth = 0) {
  const auto read = [root](const char* what) {
    std::string text = procFileOf(root, what);
    for (char& c : text)
      if (c == '\0' || c == '\n') c = ' ';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  };
  char state = 0;
  pid_t parent = 0;
  if (root <= 0 || !processStat(root, state, parent)) return "";
  std::string line = std::string(2 * depth, ' ') + std::to_string(root) + " " + state + " [" + read("comm") +
                     "] waits in " + read("wchan") + ": " + read("cmdline") + "\n";
  for (const pid_t child : runningChildrenOf(root)) line += describeProcessTree(child, depth + 1);
  return line;
}

/// True once none of `pids` runs any more.
inline bool noneRunning(const std::vector<pid_t>& pids) {
  for (const pid_t pid : pids)
    if (isRunning(pid)) return false;
  return true;
}

/// Checks `done` every few milliseconds until it holds or `limit` has passed;
/// the result of the last check. Only a bound against hanging, never a
/// measure of speed.
inline bool waitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace kxtest
