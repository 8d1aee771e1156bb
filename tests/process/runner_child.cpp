// SPDX-License-Identifier: GPL-3.0-or-later
// A child program for the runner tests: each mode does one small, exactly
// known thing with its standard output.
//   runner_child argv ...             writes every argument (argv[0] too), each ended by NUL
//   runner_child bytes N [DELAY_MS]   waits, then writes N pattern bytes in one write
//   runner_child pid                  writes its own process id
//   runner_child fds                  writes the descriptors it has open, blank-separated
//   runner_child fdtargets            writes "N=what N is open on" for each descriptor, one a line
//   runner_child signals              writes its blocked and ignored signal sets as
//                                     /proc/self/status shows them ("SigBlk: ...")

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

void writeAll(const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = write(1, s.data() + done, s.size() - done);
    if (n <= 0) std::exit(3);
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  if (mode == "argv") {
    std::string out;
    for (int i = 0; i < argc; ++i) out.append(argv[i], std::strlen(argv[i]) + 1);
    writeAll(out);
  } else if (mode == "bytes" && argc >= 3) {
    const std::size_t n = std::strtoul(argv[2], nullptr, 10);
    if (argc >= 4) usleep(static_cast<useconds_t>(std::atoi(argv[3])) * 1000);
    std::string out(n, ' ');
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>('!' + (i * 7 + i / 93) % 90);
    writeAll(out);
  } else if (mode == "pid") {
    writeAll(std::to_string(getpid()));
  } else if (mode == "fds" || mode == "fdtargets") {
    // Its open descriptors: "3 4 " or, with their targets, "3=/dev/null\n".
    const bool targets = mode == "fdtargets";
    std::string out;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return 4;
    const int own = dirfd(dir);
    while (const dirent* e = readdir(dir)) {
      if (e->d_name[0] == '.' || std::atoi(e->d_name) == own) continue;
      if (!targets) {
        out += std::string(e->d_name) + " ";
        continue;
      }
      char target[4096];
      const ssize_t n = readlink((std::string("/proc/self/fd/") + e->d_name).c_str(), target, sizeof target);
      out += std::string(e->d_name) + "=" + (n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "?") + "\n";
    }
    closedir(dir);
    writeAll(out);
  } else if (mode == "signals") {
    std::ifstream status("/proc/self/status");
    std::string line, out;
    while (std::getline(status, line))
      if (line.starts_with("SigBlk:") || line.starts_with("SigIgn:")) out += line + "\n";
    writeAll(out);
  } else {
    return 2;
  }
  return 0;
}
