// SPDX-License-Identifier: GPL-3.0-or-later
// first_paint_probe: loaded into the real kestrelix by bench_startup
// (LD_PRELOAD), so that start-up is measured on the program as it is, its own
// main() and all. At the first paint of a window it prints
//   paint_ns=<CLOCK_MONOTONIC ns> hwm_kb=<VmHWM>
// and one line per program the process started before then,
//   child=<argv[0]> spawn_ns=<ns> reaped_ns=<ns, or -1 when not waited for>
// (posix_spawn, posix_spawnp and waitpid are watched on their way to the C
// library), then ends the process: its close-down is no part of its start-up.

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <dlfcn.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "measure.h"

namespace {

using kxbench::monotonicNs;
using kxbench::peakMemoryKb;

struct Spawned {
  std::string program;
  pid_t pid;
  long long spawnNs;
  long long reapedNs = -1;
};

std::mutex lock;
std::vector<Spawned>& spawned() {
  static std::vector<Spawned> all;
  return all;
}

void noteSpawn(const char* program, pid_t pid) {
  const std::lock_guard<std::mutex> hold(lock);
  spawned().push_back({program ? program : "?", pid, monotonicNs()});
}

void noteReaped(pid_t pid) {
  const long long now = monotonicNs();
  const std::lock_guard<std::mutex> hold(lock);
  for (Spawned& s : spawned())
    if (s.pid == pid && s.reapedNs < 0) s.reapedNs = now;
}

void reportAndEnd() {
  std::printf("paint_ns=%lld hwm_kb=%ld\n", monotonicNs(), peakMemoryKb());
  {
    const std::lock_guard<std::mutex> hold(lock);
    for (const Spawned& s : spawned())
      std::printf("child=%s spawn_ns=%lld reaped_ns=%lld\n", s.program.c_str(), s.spawnNs, s.reapedNs);
  }
  std::fflush(stdout);
  _exit(0);
}

class FirstPaint : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow()) {
      seen_ = true;
      // Once the paint has been done and handed to the platform.
      QMetaObject::invokeMethod(qApp, &reportAndEnd, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  bool seen_ = false;
};

void watchPaints() { qApp->installEventFilter(new FirstPaint); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(watchPaints)

extern "C" {

int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                const posix_spawnattr_t* attr, char* const argv[], char* const envp[]) {
  static const auto real = reinterpret_cast<decltype(&posix_spawn)>(dlsym(RTLD_NEXT, "posix_spawn"));
  pid_t child = 0;
  const int rc = real(&child, path, actions, attr, argv, envp);
  if (rc == 0) noteSpawn(argv[0] ? argv[0] : path, child);
  if (pid) *pid = child;
  return rc;
}

int posix_spawnp(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
                 const posix_spawnattr_t* attr, char* const argv[], char* const envp[]) {
  static const auto real = reinterpret_cast<decltype(&posix_spawnp)>(dlsym(RTLD_NEXT, "posix_spawnp"));
  pid_t child = 0;
  const int rc = real(&child, file, actions, attr, argv, envp);
  if (rc == 0) noteSpawn(argv[0] ? argv[0] : file, child);
  if (pid) *pid = child;
  return rc;
}

pid_t waitpid(pid_t pid, int* status, int options) {
  static const auto real = reinterpret_cast<decltype(&waitpid)>(dlsym(RTLD_NEXT, "waitpid"));
  const pid_t ended = real(pid, status, options);
  if (ended > 0) noteReaped(ended);
  return ended;
}

}  // extern "C"
