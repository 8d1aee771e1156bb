// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The conversion command line: which option set the switches choose, how the
// target size is made even, and the exact text handed to the conversion tool.
// Pure functions over text; the host (form3.h) gathers the inputs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kx {

/// The four fixed option sets of the conversion command.
enum class OptionSet { A, B, C, D };

/// The states of the window's two switches, numbered as the check boxes
/// number them.
enum class SwitchState { Unchecked = 0, Checked = 1, Greyed = 2 };

/// The set chosen by the probe's flv flag and the two switches. flvyes wins
/// over the switches; otherwise each switch must be unchecked or checked.
/// nullopt when one is greyed: no command.
std::optional<OptionSet> chooseOptionSet(bool flvyes, SwitchState check1, SwitchState check2);

/// The target-size field texts.
struct SizeTexts {
  std::string width;
  std::string height;
};

/// check_multipl2 on the field texts: an odd 16-bit value becomes the value
/// below it, written as a plain decimal (-3 becomes -4); an even value keeps its
/// text exactly as typed. nullopt when either text is not a 16-bit number, in
/// which case both fields stay as they are.
std::optional<SizeTexts> evenSizeTexts(const SizeTexts& fields);

/// The conversion tool, written unquoted: `shortAppFolder` is the short form
/// of the application folder.
std::string conversionToolPath(const std::string& shortAppFolder);

/// The output path without the optional ".avi" ending: the output folder's
/// short form ("<short application folder>/converted_files" in the portable
/// layout) and "resized-" before the name exactly as the file dialog gave it.
std::string conversionOutputFile(const std::string& shortOutputFolder, const std::string& vidtitle);

/// The input path as the command carries it: the short form, lower-cased.
std::string conversionInputName(const std::string& shortVideoPath);

/// What the user set for the result: the command's own choices.
struct ConversionSettings {
  SizeTexts size;  // the width and height field texts
  bool flvyes = false;  // the probe found an FLV video
  SwitchState check1 = SwitchState::Checked;
  SwitchState check2 = SwitchState::Checked;
  /// The size the result must fit in, in bytes ("Fit in"); none: the command
  /// is exactly as without the control.
  std::optional<std::int64_t> fitBytes;
};

/// Everything the command text is made of.
struct ConversionCommandInputs {
  std::string toolPath;    // conversionToolPath
  std::string videoname;   // conversionInputName; may be "" (the tool then fails)
  std::string outputfile;  // conversionOutputFile
  ConversionSettings settings;  // its size texts already made even
};

/// The file the command writes: the output path, with ".avi" appended for set
/// C. "" when the switches choose no set.
std::string conversionOutputPath(const ConversionCommandInputs& in);

/// The command text: pieces separated by single blanks, tool and input path
/// unquoted, the output quoted, ".avi" appended for set C only; a fit limit
/// as the tool's own option just before the output. nullopt when the
/// size texts are not 16-bit numbers or the switches choose no set.
std::optional<std::string> buildConversionCommand(const ConversionCommandInputs& in);

}  // namespace kx
