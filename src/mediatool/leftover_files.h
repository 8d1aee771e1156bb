// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Work files whose tool is gone: a tool killed outright (kill -9, the OOM
// killer, a session's last SIGKILL) cannot put its file in place, and the
// hidden file would stay forever. Its lock, held by the tool and by FFmpeg
// through the descriptor it writes, tells a live one from a leftover.

#include <functional>
#include <string>
#include <vector>

namespace kx::media {

struct LeftoverOutcome {
  std::string workFile;
  std::string keptAs;  // where a playable one now is; "" when it was removed
};

/// Deals with every leftover work file of this user in `folder`: one that
/// `plays` (given the file's descriptor and name) goes where a stopped conversion's file goes (or, when the output's
/// name already holds it, just loses its hidden name); one that does not is
/// removed, with the output's name if that name holds the same file. Files in
/// use, of other users, or not regular are left alone.
std::vector<LeftoverOutcome> tidyLeftovers(const std::string& folder,
                                           const std::function<bool(int fd, const std::string& name)>& plays);

/// True when `folder` holds a name that looks like a work file's (a quick
/// look, before anything is run).
bool holdsWorkFileNames(const std::string& folder);

}  // namespace kx::media
