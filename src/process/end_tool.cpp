#include "process/end_tool.h"

#include <signal.h>

#include "process/child_process.h"

namespace kx {

void endToolProcess(pid_t pid, std::chrono::milliseconds grace) {
  if (pid <= 0) return;
  if (kill(pid, SIGTERM) != 0) return;
  if (waitForExit(pid, grace)) return;
  // Past the grace period the file is lost anyway; make sure nothing writes to
  // it any more before the next tool opens the same name.
  kill(pid, SIGKILL);
  waitForExit(pid, std::chrono::seconds(2));
}

}  // namespace kx
