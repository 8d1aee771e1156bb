#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kx {

/// Splits a command-line text into arguments by the Windows C runtime rules:
/// white space separates, double quotes group, backslashes are literal except
/// before a double quote (2n backslashes + quote -> n backslashes and a quote
/// that groups; 2n+1 -> n backslashes and a literal quote).
std::vector<std::string> splitCommandLine(std::string_view commandLine);

}  // namespace kx
