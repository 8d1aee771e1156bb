#pragma once
#include <string>

namespace kx {

/// The short form of an existing path: a form with no blanks whose letter case
/// does not matter, so that it can stand unquoted and lower-cased in a command
/// line. "" when the path does not exist (or no safe form can be made); the
/// absolute path itself when it is already short-safe; otherwise a symbolic link
/// in a private alias folder, the same alias for the same path every time.
std::string ShortPath(const std::string& path);

}  // namespace kx
