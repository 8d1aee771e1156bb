// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kx {

/// Splits a command-line text into arguments by the Windows C runtime rules:
/// white space separates, double quotes group, backslashes are literal except
/// before a double quote (2n backslashes + quote -> n backslashes and a quote
/// that groups; 2n+1 -> n backslashes and a literal quote).
/// "" inside a quoted part is one literal quote and the part stays quoted (as
/// the runtime since 2008 does). Only blank and tab separate. The program name
/// follows the same rules as every other argument.
std::vector<std::string> splitCommandLine(std::string_view commandLine);

/// `argument` always in double quotes, written so that splitCommandLine gives
/// it back unchanged: a double quote becomes \", and backslashes are doubled
/// only where they stand before a double quote or the closing quote. For text
/// without a double quote and without a trailing backslash this is exactly
/// "\"" + text + "\"", the form command lines have always used for paths.
std::string quotedArgument(std::string_view argument);

}  // namespace kx
