// startup: time from process start to the first painted window, and peak
// memory (VmHWM), for Kestrelix's window against bench_minimal_window (a
// separate program of Qt alone: one frameless window of the same size painting
// its background), in the same run, round by round. Each sample is a fresh
// process: this program run again as "--kestrelix" (the start-up of the
// program's main(), with a first-paint probe), and the minimal program. Both
// run on a real X server when one can be had (Xvfb is started here if DISPLAY
// is unset), else on the offscreen platform.
//
// Targets: Kestrelix's start-to-first-paint at most 1.5 times the minimal
// program's (median of the rounds' ratios), its peak memory at most 20 MiB
// above the minimal program's.
//
// Usage: bench_startup [rounds]

#include <QApplication>
#include <QEventLoop>
#include <QPainter>
#include <QWidget>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/fonts.h"
#include "app/form1.h"
#include "verdict.h"

extern char** environ;

namespace {

long long monotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

long peakMemoryKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// Reports the first paint of `watched` and ends the process's event loop.
class FirstPaint : public QObject {
 public:
  explicit FirstPaint(QWidget* watched) { watched->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      // Measured once the paint has been done and handed to the platform.
      QMetaObject::invokeMethod(qApp, [] {
        std::printf("paint_ns=%lld hwm_kb=%ld\n", monotonicNs(), peakMemoryKb());
        std::fflush(stdout);
        QCoreApplication::exit(0);
      }, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  bool seen_ = false;
};

// What the program's main() does, up to its event loop.
int runKestrelix(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kestrelix"));
  kx::installFontSubstitutes();
  const QString folder = QString::fromLocal8Bit(std::getenv("KX_BENCH_APP"));
  kx::Form1 form(folder, kx::UiServices{});
  FirstPaint probe(&form);
  form.Form_Load();
  form.show();
  // A local loop, not QApplication::exec: the window's close-down is no part
  // of its start-up.
  return QEventLoop().exec();
}

struct Sample {
  double ms = -1;
  long hwmKb = -1;
};

Sample sample(const char* program, const char* mode) {
  int out[2];
  if (pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const char* args[] = {program, mode, nullptr};
  const long long start = monotonicNs();
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program, &actions, nullptr, const_cast<char**>(args), environ);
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
  long long paint = 0;
  long hwm = -1;
  const char* at = std::strstr(text.c_str(), "paint_ns=");
  if (!at || std::sscanf(at, "paint_ns=%lld hwm_kb=%ld", &paint, &hwm) != 2) return {};
  return {(paint - start) / 1e6, hwm};
}

// Starts Xvfb on a display of its choosing; "" when there is none.
std::string startXvfb(pid_t& server) {
  int ready[2];
  if (pipe(ready) != 0) return "";
  fcntl(ready[0], F_SETFD, FD_CLOEXEC);
  const std::string fd = std::to_string(ready[1]);
  const char* args[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                        "-nolisten", "tcp", "-noreset", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int rc = posix_spawnp(&server, "Xvfb", &actions, nullptr, const_cast<char**>(args), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(ready[1]);
  std::string number;
  pollfd wait{ready[0], POLLIN, 0};
  while (rc == 0 && poll(&wait, 1, 20000) == 1) {
    char c = 0;
    if (read(ready[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(ready[0]);
  if (rc != 0) server = -1;
  return number.empty() ? "" : ":" + number;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--kestrelix") == 0) return runKestrelix(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  pid_t server = -1;
  std::string platform = "existing X display";
  if (const char* qpa = std::getenv("QT_QPA_PLATFORM"); qpa && *qpa) {
    platform = qpa;
  } else if (!std::getenv("DISPLAY")) {
    const std::string display = startXvfb(server);
    if (!display.empty()) {
      setenv("DISPLAY", display.c_str(), 1);
      platform = "Xvfb " + display;
    } else {
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      platform = "offscreen (no Xvfb)";
    }
  }
  const auto folder = std::filesystem::temp_directory_path() / ("kx-bench-startup-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  setenv("KX_BENCH_APP", folder.c_str(), 1);
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
  const char* minimal = std::getenv("KX_BENCH_MINIMAL") ? std::getenv("KX_BENCH_MINIMAL") : KX_BENCH_MINIMAL;

  std::vector<double> ratios, kxMs, minMs, extraMiB, kxMiB, minMiB;
  int failed = 0;
  // One round: one start of each, in alternating order, so that a busy moment
  // on the machine hits both alike. A round where either start failed counts
  // as a failure, not as a missing sample.
  for (int i = 0; i < rounds; ++i) {
    Sample m, k;
    if (i % 2 == 0) m = sample(minimal, "--minimal"), k = sample(self, "--kestrelix");
    else k = sample(self, "--kestrelix"), m = sample(minimal, "--minimal");
    if (m.ms <= 0 || k.ms <= 0 || m.hwmKb <= 0 || k.hwmKb <= 0) {
      ++failed;
      continue;
    }
    kxMs.push_back(k.ms), minMs.push_back(m.ms), ratios.push_back(k.ms / m.ms);
    kxMiB.push_back(k.hwmKb / 1024.0), minMiB.push_back(m.hwmKb / 1024.0);
    extraMiB.push_back((k.hwmKb - m.hwmKb) / 1024.0);
  }
  if (server > 0) {
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
  }
  std::filesystem::remove_all(folder);

  std::printf("startup (%s): %d rounds, %d failed\n", platform.c_str(), rounds, failed);
  const double ratioLimit = kxbench::atMost(1.5), extraLimit = kxbench::atMost(20);
  const auto r = kxbench::spreadOf(ratios), k = kxbench::spreadOf(kxMs), m = kxbench::spreadOf(minMs);
  const auto e = kxbench::spreadOf(extraMiB), km = kxbench::spreadOf(kxMiB), mm = kxbench::spreadOf(minMiB);
  bool holds = failed == 0;
  if (failed) kxbench::verdict(false, "startup runs", kxbench::format("%d of %d rounds failed", failed, rounds), "none fails");
  if (!r) {
    kxbench::verdict(false, "start to first paint", "no samples", kxbench::format("<= %.3gx minimal", ratioLimit));
    kxbench::verdict(false, "peak memory VmHWM", "no samples", kxbench::format("<= minimal + %.3g MiB", extraLimit));
    return 1;
  }
  holds &= kxbench::verdict(r->median <= ratioLimit, "start to first paint",
                            kxbench::format("Kestrelix %.1f ms, minimal %.1f ms; paired ratio %.2f (%.2f..%.2f)",
                                            k->median, m->median, r->median, r->min, r->max),
                            kxbench::format("<= %.3gx minimal", ratioLimit));
  holds &= kxbench::verdict(e->median <= extraLimit, "peak memory VmHWM",
                            kxbench::format("Kestrelix %.1f MiB, minimal %.1f MiB; +%.1f MiB (%.1f..%.1f)",
                                            km->median, mm->median, e->median, e->min, e->max),
                            kxbench::format("<= minimal + %.3g MiB", extraLimit));
  return holds ? 0 : 1;
}
