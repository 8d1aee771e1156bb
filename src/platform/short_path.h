#pragma once
#include <string>
#include <string_view>

namespace kx {

/// The short form of an existing path: a form with no blanks whose letter case
/// does not matter, so that it can stand unquoted and lower-cased in a command
/// line. "" when the path does not exist (or no safe form can be made); the
/// absolute path itself when it is already short-safe; otherwise a symbolic link
/// in a private alias folder, the same alias for the same path every time.
std::string ShortPath(const std::string& path);

/// True when `path` holds only lower-case ASCII letters, digits and / . _ -,
/// so that it needs no quotes and survives lower-casing. "" is not short-safe.
bool isShortSafe(std::string_view path);

/// The private folder of the aliases, created on first use (mode 0700):
/// $XDG_RUNTIME_DIR/kestrelix/short when $XDG_RUNTIME_DIR is an absolute
/// short-safe path, else /tmp/kestrelix-UID/short. "" when the folder or its
/// parent is not a real directory (a symbolic link, a file) owned by this user
/// and closed to writing by others.
std::string shortAliasFolder();

}  // namespace kx
