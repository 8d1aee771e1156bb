// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace kx {
namespace {

int g_readEnd = -1;
// Read by the signal handler, hence volatile sig_atomic_t; -1 until install() has made the pipe.
volatile sig_atomic_t g_writeEnd = -1;

void onStopSignal(int sig) {
  // write() in the handler may change errno under the interrupted code, so errno is restored
  // afterwards.
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(sig);
  (void)!write(g_writeEnd, &byte, 1);  // a full pipe already holds a request
  errno = saved;
}

int install() {
  int ends[2];
  // Non-blocking, so the handler never blocks on a full pipe and takeStopSignal's drain ends once
  // the pipe is empty.
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  g_writeEnd = ends[1];
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int sig : {SIGTERM, SIGHUP, SIGINT}) sigaction(sig, &action, nullptr);
  return ends[0];
}

}  // namespace

int stopSignalPipe() {
  // A static local, so the pipe and handlers are set up once; -1 if pipe2 fails, and then no
  // handler is installed.
  static const int readEnd = install();
  g_readEnd = readEnd;
  return readEnd;
}

int takeStopSignal() {
  if (g_readEnd < 0) return 0;
  int last = 0;
  unsigned char bytes[64];
  // Drains every pending byte and keeps the newest: SIGINT then SIGTERM returns SIGTERM.
  for (ssize_t n; (n = read(g_readEnd, bytes, sizeof bytes)) > 0 || (n < 0 && errno == EINTR);)
    if (n > 0) last = bytes[n - 1];
  return last;
}

}  // namespace kx
