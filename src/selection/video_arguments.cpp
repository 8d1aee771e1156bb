// SPDX-License-Identifier: GPL-3.0-or-later
#include "selection/video_arguments.h"

#include <filesystem>

namespace kx {
namespace {

namespace fs = std::filesystem;

// "/videos/clip.mp4/" names the same thing as "/videos/clip.mp4"; without the
// trailing separators the name part is the file's (or folder's) own name.
fs::path withoutTrailingSeparators(fs::path path) {
  while (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path;
}

}  // namespace

VideoArguments readVideoArguments(const std::vector<std::string>& items,
                                  const std::string& workingFolder) {
  std::vector<std::string> paths;
  bool optionsEnded = false;
  for (const std::string& item : items) {
    if (item.empty()) continue;
    // Only the first "--" is dropped; a later one, or any other item starting with a dash, is kept
    // as a path.
    if (item == "--" && !optionsEnded) {
      optionsEnded = true;
      continue;
    }
    paths.push_back(item);
  }

  VideoArguments result;
  // Counts every path kept, the ones not opened included, for severalVideosMessage.
  result.given = paths.size();
  if (paths.empty()) return result;
  result.count = paths.size() == 1 ? VideoArguments::Count::One : VideoArguments::Count::Several;

  fs::path first(paths.front());
  // A relative path is joined to workingFolder: "clip.mp4" in "/home/u" becomes
  // "/home/u/clip.mp4".
  if (first.is_relative()) first = fs::path(workingFolder) / first;
  // Normalising folds "." and ".." in the text alone, without the file system:
  // "/a/./b/../clip.mp4/" gives "/a/clip.mp4/", and the trailing separator then goes.
  first = withoutTrailingSeparators(first.lexically_normal());
  result.path = first.string();
  result.title = first.filename().string();
  return result;
}

std::string severalVideosMessage(const VideoArguments& arguments) {
  return "Kestrelix opens one video at a time: of the " + std::to_string(arguments.given) +
         " files given, the first one is opened (" + arguments.title + ").";
}

}  // namespace kx
