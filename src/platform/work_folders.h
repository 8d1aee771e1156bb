// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the program writes: the converted files and the grabbed frame. Beside
// the program when its folder can be written (the portable layout, the build
// folder), else in the user's own folders (an installed copy).

#include <string>

namespace kx {

struct WorkFolders {
  std::string conversionFolder;  // the conversions' output, opened by Open Conversion Folder
  std::string frameFolder;       // the grabbed frame's scratch folder
  /// The application folder when both folders sit beside the program; "" when
  /// they are the user's own.
  std::string besideProgram;
  /// The user's frame folder when it was refused (not this user's private
  /// folder) and no fallback could be made either; "" otherwise.
  std::string refusedFrameFolder;
  /// The folder beside the program that other users can write (the
  /// application folder, converted_files or tempf), for which the user's own
  /// folders were taken; "" otherwise.
  std::string sharedFolder;

  /// The folders as command lines carry them. Beside the program: the
  /// application folder's short form followed by "/converted_files" or
  /// "/tempf", exactly as those commands always read ("" when it has no short
  /// form). The user's own: the folder's short form, or the folder itself when
  /// it has none (missing), so that a command never writes at the root of the
  /// file system; "" for a frame folder that was refused.
  std::string shortConversionFolder() const;
  std::string shortFrameFolder() const;
};

/// The portable layout: "<app>/converted_files" and "<app>/tempf".
WorkFolders portableWorkFolders(const std::string& appFolder);

/// What the per-user choice reads from the user's environment.
struct UserPlaces {
  std::string home;          // $HOME, else the password database's entry
  std::string videosAnswer;  // what `xdg-user-dir VIDEOS` printed; "" when it could not run
  std::string cacheHome;     // $XDG_CACHE_HOME; "" when unset
};

/// The user's own folders: "<videos>/Kestrelix", where videos is the
/// xdg-user-dir answer unless that is empty, relative or the home folder
/// itself (no videos folder configured), then "<home>/Videos"; and
/// "<cache>/kestrelix", where cache is $XDG_CACHE_HOME when it is absolute,
/// else "<home>/.cache".
WorkFolders perUserWorkFolders(const UserPlaces& places);

/// The user's places as they are now: the environment and one run of
/// xdg-user-dir.
UserPlaces currentUserPlaces();

/// True when this process may create files in `folder`, judged with its
/// effective ids. A folder on a read-only mount is unwritable even for root.
bool folderWritable(const std::string& folder);

/// True when a user other than this one (root aside) can add, remove or
/// rename entries in `folder` (links followed): it is another user's, or
/// everyone or a group with other members may write it, without the sticky bit
/// that keeps each to their own entries. False for a name that is no folder.
bool openToOthers(const std::string& folder);

/// The folders of a program in `appFolder`: the portable layout when that
/// folder can be written and neither it nor the converted_files or tempf in it
/// is openToOthers, else the user's own (with `sharedFolder` naming the folder
/// that others can write). A build made for the package (KX_INSTALLED_COPY)
/// always takes the user's own.
WorkFolders chooseWorkFolders(const std::string& appFolder);

/// The line that says why the user's own folders were taken beside a program
/// that could write its own ("" when it did not): for standard error.
std::string sharedFolderNotice(const WorkFolders& folders);

/// Creates both folders unless something of their name (a folder, a file, a
/// link) is already there; the user's own folders with any missing parents,
/// the output folder with the user's umask and the frame folder 0700. A
/// failure is not reported: the commands that write there fail in their own
/// way. Returns the folders to use: the same, except that a user's frame
/// folder that is not a private folder of this user (someone else's, a link,
/// open to others' writing) is replaced by this process's private
/// fallbackAliasFolder ("" when none could be made).
WorkFolders createWorkFolders(const WorkFolders& folders);

}  // namespace kx
