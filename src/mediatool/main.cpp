// SPDX-License-Identifier: GPL-3.0-or-later
// Kestrelix's media tool: carries out the command lines of an old FFmpeg with
// Debian's FFmpeg, and answers in the old FFmpeg's words. Installed as
// v-ffmpeg.exe (probe), vv-ffmpeg.exe (frame grab, conversion) and avf.dll
// (the job object's conversions); the name it runs under does not matter.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/grab_server_protocol.h"
#include "common/tool_protocol.h"
#include "mediatool/ffmpeg_child.h"
#include "mediatool/grab_server.h"
#include "mediatool/ffmpeg_plan.h"
#include "mediatool/legacy_request.h"
#include "mediatool/status_writer.h"
#include "mediatool/tool_runs.h"
#include "mediatool/window_grab.h"

namespace {

// How long the tool waits at its end for a lagging reader to take its last lines.
constexpr std::chrono::milliseconds kLastLinesLimit{2000};

int carryOut(const std::vector<std::string>& args) {
  if (args.size() == 2 && args[0] == kx::protocol::kTidyOption) {
    kx::media::installStopForwarding(SIGKILL);
    return kx::media::runTidy(args[1]);
  }
  // The window's warm grabber: "-kx-serve <request FIFO> <idle milliseconds>".
  if (args.size() == 3 && args[0] == kx::grabserve::kServeOption)
    return kx::media::runGrabServer(args[1], std::atoi(args[2].c_str()));
  const kx::media::LegacyRequest request = kx::media::parseLegacyArgs(args);
  if (!request.error.empty()) {
    kx::media::status().say(request.error + "\n");
    return 1;
  }
  // The window's own frame grab is read straight from the file: no child.
  if (const auto grab = kx::media::windowGrabOf(request)) return kx::media::runWindowGrab(*grab);
  // A probe or a grab has nothing to finish: its child ends at once.
  const kx::media::Mode mode = kx::media::modeOf(request);
  kx::media::installStopForwarding(mode == kx::media::Mode::Convert ? SIGTERM : SIGKILL);
  switch (mode) {
    case kx::media::Mode::Probe: return kx::media::runProbe(request);
    case kx::media::Mode::Grab: return kx::media::runGrab(request);
    case kx::media::Mode::Convert: return kx::media::runConversion(request);
    case kx::media::Mode::Usage: break;
  }
  kx::media::status().say(
      "usage: ffmpeg [options] [[infile options] -i infile]... {[outfile options] outfile}...\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Children inherit descriptors 0-2; make sure each one exists.
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) < 0) open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);

  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const int code = carryOut(args);
  kx::media::status().finish(kLastLinesLimit);
  return code;
}
