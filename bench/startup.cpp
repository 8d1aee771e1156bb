// startup: time from process start to the first painted window, and peak
// memory (VmHWM), for Kestrelix's window against a minimal Qt window of the
// same size in the same run. Each sample is a fresh process (this program run
// again with a mode argument), on a real X server when one can be had (Xvfb is
// started here if DISPLAY is unset), else on the offscreen platform.
//
// Usage: bench_startup [samples]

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

#include "app/form1.h"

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

class MinimalWindow : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::gray); }
};

int runChild(int argc, char** argv, bool kestrelix) {
  QApplication app(argc, argv);
  if (kestrelix) {
    const QString folder = QString::fromLocal8Bit(std::getenv("KX_BENCH_APP"));
    kx::Form1 form(folder, kx::UiServices{});
    FirstPaint probe(&form);
    form.Form_Load();
    form.show();
    // A local loop, not QApplication::exec: the window's close-down (which
    // ends media tool processes by name) must not run in a benchmark.
    return QEventLoop().exec();
  }
  MinimalWindow window;
  window.setFixedSize(698, 489);
  window.setWindowFlag(Qt::FramelessWindowHint);
  FirstPaint probe(&window);
  window.show();
  return QEventLoop().exec();
}

struct Sample {
  double ms = -1;
  long hwmKb = -1;
};

Sample sample(const char* self, const char* mode) {
  int out[2];
  if (pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const char* args[] = {self, mode, nullptr};
  const long long start = monotonicNs();
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, self, &actions, nullptr, const_cast<char**>(args), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buf[256];
  ssize_t n;
  while (rc == 0 && (n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(out[0]);
  if (rc != 0) return {};
  waitpid(pid, nullptr, 0);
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

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--kestrelix") == 0) return runChild(argc, argv, true);
  if (argc > 1 && std::strcmp(argv[1], "--minimal") == 0) return runChild(argc, argv, false);
  const int samples = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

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
  std::vector<double> kxMs, minMs;
  std::vector<double> kxKb, minKb;
  for (int i = 0; i < samples; ++i) {
    // Alternate, so that a busy moment on the machine hits both alike.
    const Sample m = sample(self, "--minimal");
    const Sample k = sample(self, "--kestrelix");
    if (m.ms >= 0) minMs.push_back(m.ms), minKb.push_back(static_cast<double>(m.hwmKb));
    if (k.ms >= 0) kxMs.push_back(k.ms), kxKb.push_back(static_cast<double>(k.hwmKb));
  }
  if (server > 0) {
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
  }
  std::filesystem::remove_all(folder);

  // Targets: Kestrelix's window is a few dozen widgets and some pictures over
  // Qt's own cost; it should add little to a bare window.
  const double startMinimal = median(minMs), startKx = median(kxMs);
  const double memMinimal = median(minKb) / 1024, memKx = median(kxKb) / 1024;
  const double startTarget = startMinimal + 150, memTarget = memMinimal + 20;
  std::printf("startup (%s), median of %d samples\n", platform.c_str(), samples);
  std::printf("  %-34s %10s %10s %16s\n", "", "minimal", "kestrelix", "target");
  std::printf("  %-34s %10.1f %10.1f %12.1f %s\n", "start to first paint (ms)", startMinimal,
              startKx, startTarget, startKx <= startTarget ? "ok" : "OVER");
  std::printf("  %-34s %10.1f %10.1f %12.1f %s\n", "peak memory VmHWM (MiB)", memMinimal, memKx,
              memTarget, memKx <= memTarget ? "ok" : "OVER");
  return kxMs.empty() || minMs.empty() ? 1 : 0;
}
