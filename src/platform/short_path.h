// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

namespace kx {

/// The short form of an existing path: a form with no blanks whose letter case
/// does not matter, so that it can stand unquoted and lower-cased in a command
/// line. "" when the path does not exist (or no private folder for an alias
/// exists at all, see usableAliasFolder); the absolute path itself when it is
/// already short-safe; otherwise a symbolic link in a private alias folder, the
/// same alias for the same path every time.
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

/// The alias folder of this process when shortAliasFolder refuses its folder:
/// a folder of its own with a fresh unique, short-safe name (mode 0700) in
/// $TMPDIR (when short-safe), /tmp, /var/tmp or /dev/shm, made at the first
/// need and checked at every use. "" when none could be made.
std::string fallbackAliasFolder();

/// shortAliasFolder, else fallbackAliasFolder: "" when no private folder for
/// the aliases exists at all.
std::string usableAliasFolder();

/// The alias folder that shortAliasFolder refused (to name it to the user);
/// "" when it is usable.
std::string refusedAliasFolder();

/// What the window says when a command cannot be built: `folder`, which the
/// commands' short names need, is not this user's private folder, and no other
/// could be made.
std::string noPrivateFolderMessage(const std::string& folder);

/// Whether a command's paths are short enough to run it: every folder it
/// names has a short form, and so has the video unless it is missing (the
/// tools then say what they say of a missing file; its short form stays "").
bool commandPathsShort(const std::string& video, const std::string& shortVideo,
                       std::initializer_list<std::string_view> shortFolders);

/// The refusal when they are not: noPrivateFolderMessage naming the first of
/// `refusedFolder` (a folder of the caller's own that was refused, "" for
/// none), the refused alias folder and `appFolder`.
std::string shortPathsRefusal(const std::string& refusedFolder, const std::string& appFolder);

/// True when `dir` is a real directory (not a link) owned by this user that
/// no one else may write into. One that others may only read or enter is
/// closed to them (mode 0700) on the way.
bool isPrivateFolder(const std::string& dir);

}  // namespace kx
