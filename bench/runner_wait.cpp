// SPDX-License-Identifier: GPL-3.0-or-later
// runner_wait: what a run costs while its tool is silent, and how soon a chunk
// reaches the ReadProcess handler once the tool writes it.
//
// The program runs itself as the child ("runner_wait --child"): the child
// stays silent for 3 seconds, then writes a number of stamps, one at a time
// with pauses between them; each stamp is the CLOCK_MONOTONIC time (shared by
// all processes of the machine) taken right before its write. The parent
// measures its own processor time (getrusage RUSAGE_SELF, user + system) over
// the silent part as a share of the wall time, and for every stamp the delay
// between the write and the event. Figures are printed beside their targets.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "measure.h"
#include "verdict.h"
#include "process/command_line.h"
#include "process/console_capture.h"

namespace {

constexpr int kSilentMs = 3000;
constexpr int kStamps = 25;
constexpr int kPauseMs = 40;  // between stamps, so that each is a chunk of its own
constexpr double kCpuTargetPercent = 2.0;
constexpr double kDelayTargetMs = 5.0;

using kxbench::cpuSeconds;
using kxbench::monotonicNs;

int child() {
  usleep(kSilentMs * 1000);
  for (int i = 0; i < kStamps; ++i) {
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%lld\n", monotonicNs());
    if (write(1, line, static_cast<std::size_t>(n)) != n) return 1;
    usleep(kPauseMs * 1000);
  }
  return 0;
}

std::string selfPath() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--child") return child();

  kx::ConsoleCapture runner;
  long pumps = 0;
  bool firstEvent = true;
  double idleCpu = 0, idleWall = 0;
  std::vector<double> delaysMs;
  const double cpuStart = cpuSeconds();
  const long long wallStart = monotonicNs();
  long pumpsDuringWait = 0;

  runner.setEventPump([&] { ++pumps; });
  runner.setReadHandler([&](std::string_view data) {
    const long long now = monotonicNs();
    if (firstEvent) {
      firstEvent = false;
      idleCpu = cpuSeconds() - cpuStart;
      idleWall = static_cast<double>(now - wallStart) / 1e9;
      pumpsDuringWait = pumps;
    }
    // Usually one stamp per chunk; the first stamp of a chunk is the one whose
    // delay the event shows.
    const long long written = std::atoll(std::string(data.substr(0, data.find('\n'))).c_str());
    if (written > 0) delaysMs.push_back(static_cast<double>(now - written) / 1e6);
    return kx::ConsoleCapture::ReadResult::KeepReading;
  });

  const std::int32_t exitCode = runner.RunProcess(kx::quotedArgument(selfPath()) + " --child");
  if (exitCode != 0 || delaysMs.empty()) {
    std::printf("runner_wait: the child run failed (exit code %d, %zu events)\n", exitCode, delaysMs.size());
    return 1;
  }

  const auto delay = kxbench::spreadOf(delaysMs);
  const double share = idleWall > 0 ? 100.0 * idleCpu / idleWall : 100.0;
  const double cpuLimit = kxbench::atMost(kCpuTargetPercent), delayLimit = kxbench::atMost(kDelayTargetMs);
  bool holds = kxbench::verdict(share < cpuLimit, "runner idle processor share",
                                kxbench::format("%.2f %% of %.2f s silent", share, idleWall),
                                kxbench::format("< %.3g %%", cpuLimit));
  holds &= kxbench::verdict(delay->median < delayLimit, "runner chunk delay",
                            kxbench::format("median %.3f ms over %zu chunks (%.3f..%.3f)", delay->median,
                                            delaysMs.size(), delay->min, delay->max),
                            kxbench::format("median < %.3g ms", delayLimit));
  std::printf("runner event pumps while silent: %.0f per second (for information)\n",
              idleWall > 0 ? pumpsDuringWait / idleWall : 0);
  return holds ? 0 : 1;
}
