// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/leftover_tidy.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>

#include "common/tool_paths.h"
#include "common/tool_protocol.h"
#include "process/child_process.h"

namespace kx {
namespace {

// A tool that has not dealt with a few files by then is stuck on one.
constexpr std::chrono::seconds kTidyLimit{30};

}  // namespace

// Opens the folder with closedir as the deleter, so the handle is closed on every return; a folder
// that cannot be opened counts as holding no work files.
bool holdsWorkFileNames(const std::string& folder) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) return false;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    // A name must start with a dot, be longer than one character and contain ".kx-" anywhere:
    // ".clip.kx-a1b2c3.mp4" matches, "clip.kx-a1b2c3.mp4" does not.
    if (name.size() > 1 && name[0] == '.' && name.find(".kx-") != std::string_view::npos) return true;
  }
  return false;
}

// Nothing starts for an empty folder, a folder without such names or a failed start; each returns
// "".
std::string tidyLeftoverWorkFiles(const std::string& appFolder, const std::string& folder) {
  if (folder.empty() || !holdsWorkFileNames(folder)) return "";
  ChildPlan plan;
  plan.argv = {tools::converterPath(appFolder), std::string(protocol::kTidyOption), folder};
  plan.lookup = ChildPlan::Lookup::AsGiven;
  plan.pipes = {{1, 2}};
  std::optional<Child> child = startChild(plan);
  if (!child) return "";
  std::string said;
  const auto deadline = std::chrono::steady_clock::now() + kTidyLimit;
  char buffer[4096];
  // Polling in 100 ms steps lets the 30 s limit be checked even while the tool is silent; past it
  // the tool is killed and what it said so far is kept.
  for (;;) {
    if (std::chrono::steady_clock::now() > deadline) {
      child->signal(SIGKILL);
      break;
    }
    pollfd p{child->pipe(0).get(), POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    // A read of 0 is the end of the tool's output; any error other than an interrupted call also
    // stops reading.
    const ssize_t n = read(p.fd, buffer, sizeof buffer);
    if (n > 0) said.append(buffer, static_cast<std::size_t>(n));
    else if (n == 0 || errno != EINTR) break;
  }
  // Reaps the tool after its output ends or after the kill.
  child->wait();
  return said;
}

}  // namespace kx
