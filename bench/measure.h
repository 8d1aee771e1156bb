// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Clocks, memory and quiet runs for the benchmarks. Header-only and plain
// POSIX, so that a benchmark that must link nothing of Kestrelix's (the
// minimal window, the probe loaded into kestrelix) can use it too.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace kxbench {

/// CLOCK_MONOTONIC in nanoseconds: comparable between the processes of one
/// machine (a stamp written by one, read by another).
inline long long monotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

/// The steady clock in seconds, for durations inside one process.
inline double nowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

/// User plus system processor time of `who` (RUSAGE_SELF, RUSAGE_CHILDREN), in seconds.
inline double cpuSeconds(int who = RUSAGE_SELF) {
  rusage u{};
  getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

/// This process's peak resident memory (VmHWM) in kB; -1 when unknown.
inline long peakMemoryKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

/// Starts argv (PATH lookup) with standard input from /dev/null and both its
/// outputs on `outFd`; its pid, or -1 when it could not start.
inline pid_t startWithOutputOn(const std::vector<std::string>& args, int outFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_adddup2(&actions, outFd, 2);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

/// Its exit code once it ends; -1 when it did not start or did not exit.
inline int exitCodeOf(pid_t pid) {
  if (pid < 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// Runs argv (PATH lookup) with all output to /dev/null and waits; its exit code.
inline int runQuietly(const std::vector<std::string>& args) {
  const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (devNull < 0) return -1;
  const pid_t pid = startWithOutputOn(args, devNull);
  close(devNull);
  return exitCodeOf(pid);
}

}  // namespace kxbench
