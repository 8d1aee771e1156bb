// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The videos handed to Kestrelix from outside: the paths on its command line
// ("Open With" in a file manager runs `kestrelix FILE`) or the files dropped on
// its window. Kestrelix works on one video at a time, so this decides what to
// open of them; whether the file is a usable video is found out the same way
// as for a file chosen in Select Video.

#include <cstddef>
#include <string>
#include <vector>

namespace kx {

struct VideoArguments {
  enum class Count { None, One, Several };
  Count count = Count::None;
  /// The first path, absolute; "" with Count::None.
  std::string path;
  /// Its name without the folder, as the open-file dialog gives a file title.
  std::string title;
  /// How many paths were given (the ones left aside included).
  std::size_t given = 0;
};

/// Reads `items` (command-line arguments after the program's name, or the
/// local paths of a drop). Empty items are skipped, and so is the first "--"
/// (the end of options, which launchers may put before a file name); every
/// other item is a path, made absolute against `workingFolder` when relative.
VideoArguments readVideoArguments(const std::vector<std::string>& items,
                                  const std::string& workingFolder);

/// What the window tells the user when several files were given: that the
/// first one, named, is the one opened.
std::string severalVideosMessage(const VideoArguments& arguments);

}  // namespace kx
