// SPDX-License-Identifier: GPL-3.0-or-later
// Any argument list reaches the media tool's reader and planner without a
// crash; arguments are separated by NUL bytes, as argv would be.
#include <cstdint>
#include <string>
#include <vector>

#include "mediatool/ffmpeg_plan.h"
#include "mediatool/legacy_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\0') args.emplace_back();
    else args.back() += static_cast<char>(data[i]);
  }
  const auto request = kx::media::parseLegacyArgs(args);
  if (!request.error.empty()) return 0;
  switch (kx::media::modeOf(request)) {
    case kx::media::Mode::Convert: (void)kx::media::planConversion(request, 3); break;
    case kx::media::Mode::Grab: (void)kx::media::planGrab(request); break;
    default: break;
  }
  return 0;
}
