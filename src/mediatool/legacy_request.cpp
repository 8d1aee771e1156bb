// SPDX-License-Identifier: GPL-3.0-or-later
#include "mediatool/legacy_request.h"

#include <string_view>

#include "common/tool_protocol.h"

namespace kx::media {
namespace {

struct ValueOption {
  std::string_view name;
  std::string LegacyRequest::*field;
};

constexpr ValueOption kValueOptions[] = {
    {"ss", &LegacyRequest::seek},
    {"vframes", &LegacyRequest::frames},
    {"f", &LegacyRequest::format},
    {"s", &LegacyRequest::size},
    {"r", &LegacyRequest::frameRate},
    {"b", &LegacyRequest::videoBitrate},
    {"ab", &LegacyRequest::audioBitrate},
    {"vcodec", &LegacyRequest::videoCodec},
    {"acodec", &LegacyRequest::audioCodec},
    {"vtag", &LegacyRequest::videoTag},
    {"atag", &LegacyRequest::audioTag},
    {"aspect", &LegacyRequest::aspect},
    {"bt", &LegacyRequest::bitrateTolerance},
    {"target", &LegacyRequest::target},
    {"bufsize", &LegacyRequest::bufferSize},
    {"g", &LegacyRequest::gopSize},
    {"qscale", &LegacyRequest::quantiser},
    {"maxrate", &LegacyRequest::maxBitrate},
    {"ar", &LegacyRequest::audioRate},
    {"ac", &LegacyRequest::audioChannels},
    {protocol::kFitBytesOption.substr(1), &LegacyRequest::fitBytes},
};

struct FlagOption {
  std::string_view name;
  bool LegacyRequest::*field;
};

constexpr FlagOption kFlagOptions[] = {
    {"y", &LegacyRequest::overwrite},
    {"an", &LegacyRequest::noAudio},
    {"sameq", &LegacyRequest::sameQuality},
    {"deinterlace", &LegacyRequest::deinterlace},
};

// Input-side meaning of the few options old command lines put before -i.
std::string_view inputOptionName(std::string_view name) {
  if (name == "ss" || name == "f" || name == "r") return name;
  if (name == "s") return "video_size";
  return {};
}

bool isOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

}  // namespace

LegacyRequest parseLegacyArgs(const std::vector<std::string>& args) {
  LegacyRequest request;
  std::vector<std::string> freeArgs;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!isOption(arg)) {
      freeArgs.push_back(arg);
      continue;
    }
    const std::string_view name = std::string_view(arg).substr(1);
    const bool beforeInput = request.inputs.empty();

    if (name == "i") {
      if (i + 1 >= args.size()) {
        request.error = "Missing argument for option 'i'.";
        return request;
      }
      request.inputs.push_back(args[++i]);
      continue;
    }
    bool known = false;
    for (const auto& flag : kFlagOptions) {
      if (flag.name == name) {
        request.*flag.field = true;
        known = true;
      }
    }
    if (known) continue;
    for (const auto& option : kValueOptions) {
      if (option.name != name) continue;
      known = true;
      if (i + 1 >= args.size()) {
        request.error = "Missing argument for option '" + std::string(name) + "'.";
        return request;
      }
      const std::string& value = args[++i];
      const std::string_view inputName = beforeInput ? inputOptionName(name) : std::string_view{};
      if (!inputName.empty()) {
        request.inputOptions.push_back(std::string("-").append(inputName));
        request.inputOptions.push_back(value);
      } else {
        request.*option.field = value;
      }
    }
    if (known) continue;

    // The last argument is the output when nothing else has named one, even
    // when the name starts with "-": callers write their destination last,
    // whatever it is called.
    if (i + 1 == args.size() && freeArgs.empty() && !request.inputs.empty()) {
      freeArgs.push_back(arg);
      continue;
    }

    // Unknown: keep its value with it when the next argument is one and is not
    // the last free argument (the output).
    auto& sink = beforeInput ? request.inputOptions : request.passThrough;
    sink.push_back(arg);
    if (i + 2 < args.size() && !isOption(args[i + 1])) sink.push_back(args[++i]);
  }
  // FFmpeg would write every free argument as an output of its own, replacing
  // a file of that name without a word: only the one output is taken.
  if (freeArgs.size() > 1) {
    std::string named;
    for (const auto& arg : freeArgs) named += (named.empty() ? "'" : ", '") + arg + "'";
    request.error = "More than one output file given (" + named + "); give exactly one.";
    return request;
  }
  if (!freeArgs.empty()) request.output = freeArgs.front();
  return request;
}

}  // namespace kx::media
