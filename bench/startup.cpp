// SPDX-License-Identifier: GPL-3.0-or-later
// startup: time from process start to the first painted window, and peak
// memory (VmHWM), of the real kestrelix program against bench_minimal_window
// (a separate program of Qt alone: one frameless window of the same size
// painting its background), in the same run, round by round, each sample a
// fresh process. Kestrelix is measured in both of its modes:
// - run from its build folder (the portable layout: its folders beside it);
// - as installed: the package's build (KX_INSTALLED_COPY), which takes the
//   user's own folders and so asks `xdg-user-dir VIDEOS` where the videos
//   folder is, with a scratch home whose user-dirs.dirs names one.
// The program is run as it is, its own main() and all; first_paint_probe
// (LD_PRELOAD) reports its first paint and every program it started and
// waited for before then, which the bench shows beside the figures. Both run
// on a real X server when one can be had (the tests' xvfb-start starts one if
// DISPLAY is unset), else on the offscreen platform.
//
// Targets: Kestrelix's start-to-first-paint at most 1.5 times the minimal
// program's in either mode (median of the rounds' ratios), its peak memory at
// most 20 MiB above the minimal program's; and, as a control of the probe, the
// installed start must be seen waiting for xdg-user-dir.
//
// Usage: bench_startup [rounds]
// KX_BENCH_INSTALLED: the package build's kestrelix (bench/report builds it).

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "measure.h"
#include "verdict.h"
#include "xvfb_server.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

using kxbench::monotonicNs;

// A program the measured process started before its first paint, in ms
// after the process start; reaped -1 when it was not waited for by then.
struct ChildSeen {
  std::string program;
  double spawnMs = 0, reapedMs = -1;
};

struct Sample {
  double ms = -1;
  long hwmKb = -1;
  std::vector<ChildSeen> children;
};

// The environment of a run: this process's, with `changes` applied ("NAME=value"
// sets, "NAME" alone removes).
std::vector<std::string> environmentWith(const std::vector<std::string>& changes) {
  std::map<std::string, std::string> all;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    all[entry.substr(0, entry.find('='))] = entry;
  }
  for (const std::string& change : changes) {
    const auto eq = change.find('=');
    if (eq == std::string::npos) all.erase(change);
    else all[change.substr(0, eq)] = change;
  }
  std::vector<std::string> list;
  for (const auto& [name, entry] : all) list.push_back(entry);
  return list;
}

Sample sample(const std::string& program, const std::vector<std::string>& args,
              const std::vector<std::string>& environment) {
  int out[2];
  if (pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const long long start = monotonicNs();
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buf[256];
  ssize_t n;
  while (rc == 0 && (n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(out[0]);
  if (rc != 0) return {};
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  Sample got;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    long long paint = 0, spawnNs = 0, reapedNs = 0;
    long hwm = -1;
    char name[256] = {};
    if (std::sscanf(line.c_str(), "paint_ns=%lld hwm_kb=%ld", &paint, &hwm) == 2) {
      got.ms = (paint - start) / 1e6, got.hwmKb = hwm;
    } else if (std::sscanf(line.c_str(), "child=%255s spawn_ns=%lld reaped_ns=%lld", name, &spawnNs, &reapedNs) == 3) {
      got.children.push_back({name, (spawnNs - start) / 1e6, reapedNs < 0 ? -1 : (reapedNs - start) / 1e6});
    }
  }
  return got;
}

// One mode of Kestrelix against the minimal program, round by round.
struct Mode {
  const char* name = "";
  std::string program;
  std::vector<std::string> environment;
  std::vector<double> ratios, kxMs, minMs, extraMiB, kxMiB, minMiB;
  std::map<std::string, std::vector<double>> waits;  // per child: spawn to reaped, ms
  std::map<std::string, int> unwaited;               // children still running at the first paint
  int failed = 0;
};

// "xdg-user-dir: waited 3.1 ms (2.8..4.0), 15 of 15 starts", or "nothing".
std::string childrenText(const Mode& mode, int rounds) {
  std::string text;
  for (const auto& [program, waits] : mode.waits) {
    const auto w = kxbench::spreadOf(waits);
    if (!text.empty()) text += "; ";
    text += kxbench::format("%s: waited %.1f ms (%.1f..%.1f) in %zu of %d starts", program.c_str(), w->median,
                            w->min, w->max, waits.size(), rounds);
  }
  for (const auto& [program, count] : mode.unwaited) {
    if (!text.empty()) text += "; ";
    text += kxbench::format("%s: started, not waited for, in %d starts", program.c_str(), count);
  }
  return text.empty() ? "nothing" : text;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  kxtest::XvfbServer server;  // ended after the rounds
  std::string platform = "existing X display";
  if (const char* qpa = std::getenv("QT_QPA_PLATFORM"); qpa && *qpa) {
    platform = qpa;
  } else if (!std::getenv("DISPLAY")) {
    const std::string display = server.start();
    if (!display.empty()) {
      setenv("DISPLAY", display.c_str(), 1);
      platform = "Xvfb " + display;
    } else {
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      platform = "offscreen (no Xvfb)";
    }
  }
  const char* minimal = std::getenv("KX_BENCH_MINIMAL") ? std::getenv("KX_BENCH_MINIMAL") : KX_BENCH_MINIMAL;
  const char* installed = std::getenv("KX_BENCH_INSTALLED");
  if (!installed || access(installed, X_OK) != 0) {
    std::fprintf(stderr, "bench_startup: KX_BENCH_INSTALLED names no program (the package build's kestrelix)\n");
    kxbench::verdict(false, "startup runs", "no installed build to measure", "both modes measured");
    return 1;
  }
  // The installed copy's user: a scratch home whose user-dirs.dirs names the
  // videos folder, as a desktop session writes it.
  const fs::path home = fs::temp_directory_path() / ("kx-bench-startup-" + std::to_string(getpid()));
  fs::create_directories(home / ".config");
  std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n";
  const std::string preload = "LD_PRELOAD=" KX_BENCH_PROBE;

  std::vector<Mode> modes(2);
  modes[0].name = "run from its build folder";
  modes[0].program = KX_BENCH_APP_DIR "/kestrelix";
  modes[0].environment = environmentWith({preload});
  modes[1].name = "installed, per-user folders";
  modes[1].program = installed;
  modes[1].environment =
      environmentWith({preload, "HOME=" + home.string(), "XDG_CONFIG_HOME", "XDG_CACHE_HOME"});
  const std::vector<std::string> plainEnvironment = environmentWith({});

  // One round: one start of each, in alternating order, so that a busy moment
  // on the machine hits both alike. A round where either start failed counts
  // as a failure, not as a missing sample.
  for (Mode& mode : modes) {
    for (int i = 0; i < rounds; ++i) {
      Sample m, k;
      if (i % 2 == 0)
        m = sample(minimal, {"--minimal"}, plainEnvironment), k = sample(mode.program, {}, mode.environment);
      else
        k = sample(mode.program, {}, mode.environment), m = sample(minimal, {"--minimal"}, plainEnvironment);
      if (m.ms <= 0 || k.ms <= 0 || m.hwmKb <= 0 || k.hwmKb <= 0) {
        ++mode.failed;
        continue;
      }
      mode.kxMs.push_back(k.ms), mode.minMs.push_back(m.ms), mode.ratios.push_back(k.ms / m.ms);
      mode.kxMiB.push_back(k.hwmKb / 1024.0), mode.minMiB.push_back(m.hwmKb / 1024.0);
      mode.extraMiB.push_back((k.hwmKb - m.hwmKb) / 1024.0);
      for (const ChildSeen& child : k.children) {
        const std::string name = fs::path(child.program).filename().string();
        if (child.reapedMs >= 0) mode.waits[name].push_back(child.reapedMs - child.spawnMs);
        else ++mode.unwaited[name];
      }
    }
  }
  server.stop();
  fs::remove_all(home);

  std::printf("startup (%s): %d rounds per mode\n", platform.c_str(), rounds);
  const double ratioLimit = kxbench::atMost(1.5), extraLimit = kxbench::atMost(20);
  bool holds = true;
  for (const Mode& mode : modes) {
    std::printf("  %s: %d rounds failed; waited for before the first paint: %s\n", mode.name, mode.failed,
                childrenText(mode, rounds).c_str());
    if (mode.failed) {
      holds = kxbench::verdict(false, "startup runs", kxbench::format("%s: %d of %d rounds failed", mode.name,
                                                                      mode.failed, rounds),
                               "none fails");
    }
    const std::string paintName = std::string("start to first paint, ") + mode.name;
    const std::string memoryName = std::string("peak memory VmHWM, ") + mode.name;
    const auto r = kxbench::spreadOf(mode.ratios), k = kxbench::spreadOf(mode.kxMs), m = kxbench::spreadOf(mode.minMs);
    const auto e = kxbench::spreadOf(mode.extraMiB), km = kxbench::spreadOf(mode.kxMiB),
               mm = kxbench::spreadOf(mode.minMiB);
    if (!r) {
      kxbench::verdict(false, paintName.c_str(), "no samples", kxbench::format("<= %.3gx minimal", ratioLimit));
      kxbench::verdict(false, memoryName.c_str(), "no samples",
                       kxbench::format("<= minimal + %.3g MiB", extraLimit));
      holds = false;
      continue;
    }
    holds &= kxbench::verdict(
        r->median <= ratioLimit, paintName.c_str(),
        kxbench::format("Kestrelix %.1f ms, minimal %.1f ms; paired ratio %.2f (%.2f..%.2f); waits for: %s",
                        k->median, m->median, r->median, r->min, r->max, childrenText(mode, rounds).c_str()),
        kxbench::format("<= %.3gx minimal", ratioLimit));
    holds &= kxbench::verdict(e->median <= extraLimit, memoryName.c_str(),
                              kxbench::format("Kestrelix %.1f MiB, minimal %.1f MiB; +%.1f MiB (%.1f..%.1f)",
                                              km->median, mm->median, e->median, e->min, e->max),
                              kxbench::format("<= minimal + %.3g MiB", extraLimit));
  }
  // The probe must see what the installed start is known to wait for, or its
  // "nothing" for the other mode would mean nothing.
  const Mode& inst = modes[1];
  const auto asked = inst.waits.find("xdg-user-dir");
  const bool seen = asked != inst.waits.end() && static_cast<int>(asked->second.size()) == rounds - inst.failed;
  holds &= kxbench::verdict(seen, "(control) installed start waits for xdg-user-dir",
                            childrenText(inst, rounds), "xdg-user-dir waited for in every start");
  return holds ? 0 : 1;
}
