// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview/first_frame.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kx {

bool holdsFrame(const std::string& frameFile) {
  struct stat st {};
  if (frameFile.empty() || stat(frameFile.c_str(), &st) != 0) return false;
  return S_ISREG(st.st_mode) && st.st_size > 0;
}

bool removeFrameFile(const std::string& frameFile) {
  if (frameFile.empty()) return true;
  if (unlink(frameFile.c_str()) == 0 || errno == ENOENT) return true;
  struct stat st {};
  return lstat(frameFile.c_str(), &st) != 0;
}

FirstFrame grabFirstFrame(const std::string& frameFile, const FrameGrab& grab) {
  // A frame file that cannot be removed could still hold another video's
  // picture: nothing in it can be trusted, whatever the grabs do.
  const bool fresh = removeFrameFile(frameFile);
  if (!grab(1)) return FirstFrame::Abandoned;
  if (fresh && holdsFrame(frameFile)) return FirstFrame::AtSecondOne;
  if (!grab(0)) return FirstFrame::Abandoned;
  if (fresh && holdsFrame(frameFile)) return FirstFrame::AtStart;
  return FirstFrame::None;
}

}  // namespace kx
