// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/conversion_command.h"

#include "common/number_text.h"
#include "common/text.h"
#include "common/tool_paths.h"
#include "common/tool_protocol.h"
#include "process/command_line.h"
#include "sizing/fit_plan.h"

namespace kx {

// flvyes picks A whatever the switches say. Otherwise each pair of Checked and Unchecked picks one
// set, and a switch in any other state gives nullopt.
std::optional<OptionSet> chooseOptionSet(bool flvyes, SwitchState check1, SwitchState check2) {
  using enum SwitchState;
  if (flvyes) return OptionSet::A;
  if (check1 == Unchecked && check2 == Unchecked) return OptionSet::A;
  if (check1 == Unchecked && check2 == Checked) return OptionSet::B;
  if (check1 == Checked && check2 == Checked) return OptionSet::C;
  if (check1 == Checked && check2 == Unchecked) return OptionSet::D;
  return std::nullopt;
}

// Each odd side goes down by one: width "641" becomes "640" and "-3" becomes "-4". An even side
// keeps its text exactly as typed, blanks included.
std::optional<SizeTexts> evenSizeTexts(const SizeTexts& fields) {
  const auto h = textToInt16(fields.height);
  const auto w = textToInt16(fields.width);
  if (!h || !w) return std::nullopt;
  SizeTexts result = fields;
  // The smallest odd value is -32767, so one less always stays in 16 bits.
  if (*h % 2 != 0) result.height = std::to_string(*h - 1);
  if (*w % 2 != 0) result.width = std::to_string(*w - 1);
  return result;
}

std::string conversionToolPath(const std::string& shortAppFolder) {
  return tools::converterPath(shortAppFolder);
}

// For example "/out" and "a.flv" give "/out/resized-a.flv".
std::string conversionOutputFile(const std::string& shortOutputFolder, const std::string& vidtitle) {
  return shortOutputFolder + "/" + "resized-" + vidtitle;
}

std::string conversionInputName(const std::string& shortVideoPath) {
  // Lowers every letter of the path one byte at a time; other bytes pass through unchanged.
  return lowered(shortVideoPath);
}

namespace {

// The text that follows the size option, written after a hyphen; "" for none.
const char* optionTextAfterSize(OptionSet set) {
  // The caller writes the hyphen before the text, so each text starts with the option name without
  // one. B and C share one text.
  switch (set) {
    case OptionSet::A:
      return "";
    case OptionSet::B:
    case OptionSet::C:
      return "vcodec wmv2 -deinterlace -sameq -ar 44100 -ac 2";
    case OptionSet::D:
      return "vcodec wmv2 -ar 44100";
  }
  return "";
}

}  // namespace

std::string conversionOutputPath(const ConversionCommandInputs& in) {
  const ConversionSettings& settings = in.settings;
  const auto set = chooseOptionSet(settings.flvyes, settings.check1, settings.check2);
  if (!set) return {};
  // Only set C adds ".avi". A switch state that picks no set gives an empty path.
  return in.outputfile + (*set == OptionSet::C ? ".avi" : "");
}

std::optional<std::string> buildConversionCommand(const ConversionCommandInputs& in) {
  const ConversionSettings& settings = in.settings;
  const auto set = chooseOptionSet(settings.flvyes, settings.check1, settings.check2);
  const auto w = textToInt16(settings.size.width);
  const auto h = textToInt16(settings.size.height);
  // The sizes are rounded as textToInt16 rounds, so "640.5" goes into -s as 640. An unreadable
  // side or a switch state that picks no set fails the whole command.
  if (!set || !w || !h) return std::nullopt;

  std::string cmd = in.toolPath;
  // videoname is appended as given; only the output path below goes through quotedArgument.
  cmd += " -i " + in.videoname;
  cmd += " -sameq";
  cmd += " -s " + std::to_string(*w) + "x" + std::to_string(*h);
  // Set D, for example, adds " -vcodec wmv2 -ar 44100" here, and set A adds nothing.
  if (const std::string extra = optionTextAfterSize(*set); !extra.empty()) cmd += " -" + extra;
  cmd += " -y";
  if (*set == OptionSet::D) cmd += " -r 25";
  // The fit option comes before the output argument, the place where the tool looks for it.
  if (settings.fitBytes)
    cmd += " " + std::string(protocol::kFitBytesOption) + " " + fit::limitArgument(*settings.fitBytes);
  // The name is the user's: whatever it holds, the tool must see it as the
  // one output argument.
  cmd += ' ';
  cmd += quotedArgument(conversionOutputPath(in));
  return cmd;
}

}  // namespace kx
