// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Starting a child process: every program Kestrelix and its media tool run is
// started here, from an argument list and a plan for the child's descriptors
// and signals. Nothing else in the code base forks or spawns, with one
// exception: Open Conversion Folder and Help hand a URL to the desktop
// (QDesktopServices::openUrl in app/desktop_services.cpp), and Qt starts
// xdg-open for it, detached: it is never ours to wait for or end.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/exit_codes.h"
#include "common/unique_fd.h"

namespace kx {

/// How a child is to be started. The child always starts with:
///  - descriptor 0 reading /dev/null;
///  - every descriptor named in `pipes` writing into its pipe; 1 and 2, when
///    no pipe names them, writing to /dev/null; the descriptors of `passed`;
///  - no other descriptor of this process (close-on-exec or not);
///  - a process group of its own (its pid), so that signals sent to this
///    process's group (a terminal's Ctrl+C or hang-up) never reach it: this
///    process decides what its children are told;
///  - an empty signal mask and every signal at its default disposition, but
///    those in `ignoredSignals`, which start ignored (and the real-time
///    signals the C library reserves for itself, which it manages).
struct ChildPlan {
  /// argv[0] is the program. Must not be empty.
  std::vector<std::string> argv;
  enum class Lookup {
    AsGiven,     // argv[0] is a path, relative to the working folder if not absolute
    SearchPath,  // a name without a slash is looked up on PATH
  };
  Lookup lookup = Lookup::SearchPath;
  /// With SearchPath: a folder where a bare name is tried when PATH has no
  /// such program ("" for none).
  std::string fallbackFolder;
  /// One entry per pipe: the child's descriptors that write into it. The
  /// parent gets the read ends in the same order, close-on-exec.
  std::vector<std::vector<int>> pipes;
  /// The parent's read ends do not block.
  bool nonBlockingReads = false;
  /// Descriptors of this process handed to the child under another number
  /// (`target`, above 2, named by no pipe and by no other entry): a file the
  /// parent opened safely that the child is to write through.
  struct Passed {
    int fd;
    int target;
  };
  std::vector<Passed> passed;
  std::vector<int> ignoredSignals;
  /// Sent to the child by the kernel when this process ends (0: none); the
  /// kernel also sends it when the thread that started the child ends, so
  /// only a thread that lives as long as the process should ask for it. The
  /// child checks after arming it that this process still runs, and fails to
  /// start otherwise, so it can never outlive us unnoticed.
  int deathSignal = 0;
};

/// The exit code a wait status stands for: the exit status, or
/// kEndedBySignal + the signal that ended the child; nullopt while it has not
/// ended (stopped, continued).
std::optional<int> exitCodeOf(int waitStatus);

/// Waits up to `limit` for `pid`, a child of this process, to exit, leaving it
/// waitable for its owner. True once it has exited, or is no child of ours to
/// wait for; false when the limit passed first. Sleeps on a pidfd where the
/// kernel offers one, else in short steps.
bool waitForExit(pid_t pid, std::chrono::milliseconds limit);

/// Opens a pidfd for `pid` (close-on-exec): an empty UniqueFd, errno set,
/// where the kernel offers none or no such process runs.
UniqueFd openProcessFd(pid_t pid);

/// Sends `sig` through `pidfd`: the process it was opened for, or nobody once
/// that one has ended, even if its number has been given to another since.
bool signalProcessFd(int pidfd, int sig);

/// A started child: its process id, a pidfd taken while it was surely ours,
/// and the read ends of its pipes. Move-only. Dropping a child that has
/// exited reaps it; one that still runs is handed to the reaper
/// (process/child_reaper.h), which reaps it once it exits, so a dropped child
/// never stays behind as a zombie and is never killed.
class Child {
 public:
  Child() = default;
  /// `pid` must be an unreaped child of this process.
  Child(pid_t pid, std::vector<UniqueFd> pipes)
      : pid_(pid), processFd_(openProcessFd(pid)), pipes_(std::move(pipes)) {}
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  /// The process id; 0 for an empty child and once it has been reaped.
  pid_t pid() const { return pid_; }
  /// The read end of pipe `i` of the plan.
  UniqueFd& pipe(std::size_t i) { return pipes_.at(i); }

  /// Reaps the child if it has exited: its exit code, else nullopt at once.
  std::optional<int> tryWait();
  /// Blocks until the child exits and reaps it: its exit code; nullopt for an
  /// empty child or when it cannot be waited for.
  std::optional<int> wait();
  /// Waits up to `limit` for the child to exit without reaping it.
  bool waitForExit(std::chrono::milliseconds limit) const;
  /// Sends `sig` to the child while it has not been reaped; false otherwise.
  bool signal(int sig) const;
  /// The child's pidfd (-1 when the kernel gave none, or once reaped).
  int processFd() const { return processFd_.get(); }

 private:
  void letGo() noexcept;

  pid_t pid_ = 0;
  UniqueFd processFd_;
  std::vector<UniqueFd> pipes_;
};

/// Why a start failed: an errno value (ENOENT for a missing program, ESRCH
/// when this process is already ending for a child with a death signal).
struct StartError {
  int error = 0;
};

/// Starts the child that `plan` describes. Every call on the way is checked:
/// a child is returned only once its program runs; a missing or unrunnable
/// program, a failed pipe or a failed fork is a failed start, with nothing
/// left open or running. `failure`, when given, receives the reason.
std::optional<Child> startChild(const ChildPlan& plan, StartError* failure = nullptr);

}  // namespace kx
