// SPDX-License-Identifier: GPL-3.0-or-later
// startChild and Child against real children: the helper runner_child reports
// what it was given (its descriptors, its signal state), orphan_starter leaves
// a child behind with a death signal, and /bin/sh stands in for a tool.

#include "process/child_process.h"
#include "tool_processes.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

const std::string kRunnerChild = KX_RUNNER_CHILD;

enum class Path { Spawn, Fork };

// A plan that takes the fork road: the same descriptors, plus a death signal
// that never fires while the test runs.
kx::ChildPlan planFor(std::vector<std::string> argv, Path path) {
  kx::ChildPlan plan;
  plan.argv = std::move(argv);
  if (path == Path::Fork) plan.deathSignal = SIGKILL;
  return plan;
}

std::string readAll(kx::UniqueFd& fd) {
  std::string all;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n > 0) all.append(buffer, static_cast<std::size_t>(n));
    else if (n < 0 && errno == EINTR) continue;
    else break;
  }
  return all;
}

std::string linkTarget(const std::string& path) {
  std::error_code ec;
  return fs::read_symlink(path, ec).string();
}

using kxtest::processState;

using kxtest::waitUntil;

// Children of this process in the process table, zombies included.
std::vector<pid_t> ownChildren() { return kxtest::childrenOf(getpid()); }

// ---- Descriptors

struct DescriptorCase {
  const char* name;
  std::vector<std::vector<int>> pipes;
  std::size_t reportPipe;                 // the pipe that carries descriptor 1
  std::map<int, std::string> expected;    // descriptor -> "null", "pipe N" or "file"
  std::vector<int> passedTargets = {};    // where the test's file is passed to
};

TEST(ChildDescriptors, TheChildHasExactlyThePlannedDescriptors) {
  // Open without close-on-exec, as a careless library would: it must not
  // reach the child either.
  const kx::UniqueFd leaky(open("/dev/zero", O_RDONLY));
  ASSERT_TRUE(leaky);
  // A file the parent opened (close-on-exec), to be passed; also kept on 9,
  // to be passed under its own number.
  const std::string passedFile = (fs::temp_directory_path() / ("kx-passed-" + std::to_string(getpid()))).string();
  const kx::UniqueFd file(open(passedFile.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  ASSERT_TRUE(file);
  unlink(passedFile.c_str());
  const std::string fileLink = linkTarget("/proc/self/fd/" + std::to_string(file.get()));
  const kx::UniqueFd onNine(dup3(file.get(), 9, O_CLOEXEC));
  ASSERT_EQ(onNine.get(), 9);
  const std::vector<DescriptorCase> rows = {
      {"output and errors on one pipe", {{1, 2}}, 0, {{0, "null"}, {1, "pipe 0"}, {2, "pipe 0"}}},
      {"output alone: errors go to /dev/null", {{1}}, 0, {{0, "null"}, {1, "pipe 0"}, {2, "null"}}},
      {"output, errors and a third pipe on 3",
       {{2}, {1}, {3}},
       1,
       {{0, "null"}, {1, "pipe 1"}, {2, "pipe 0"}, {3, "pipe 2"}}},
      {"a pipe on 5 leaves 3 and 4 closed",
       {{1, 2}, {5}},
       0,
       {{0, "null"}, {1, "pipe 0"}, {2, "pipe 0"}, {5, "pipe 1"}}},
      {"a file passed on 4 beside the pipes",
       {{1, 2}},
       0,
       {{0, "null"}, {1, "pipe 0"}, {2, "pipe 0"}, {4, "file"}},
       {4}},
      {"a file passed on 3 below a pipe on 5",
       {{1, 2}, {5}},
       0,
       {{0, "null"}, {1, "pipe 0"}, {2, "pipe 0"}, {3, "file"}, {5, "pipe 1"}},
       {3}},
      {"a close-on-exec descriptor passed under its own number",
       {{1, 2}},
       0,
       {{0, "null"}, {1, "pipe 0"}, {2, "pipe 0"}, {9, "file"}},
       {9}},
  };
  for (const Path path : {Path::Spawn, Path::Fork}) {
    for (const DescriptorCase& row : rows) {
      const std::string name = std::string(row.name) + (path == Path::Fork ? " (fork)" : " (spawn)");
      kx::ChildPlan plan = planFor({kRunnerChild, "fdtargets"}, path);
      plan.pipes = row.pipes;
      for (const int target : row.passedTargets) plan.passed.push_back({target == 9 ? 9 : file.get(), target});
      std::optional<kx::Child> child = kx::startChild(plan);
      ASSERT_TRUE(child) << name;
      std::map<std::string, std::string> kindOf = {{"/dev/null", "null"}, {fileLink, "file"}};
      for (std::size_t i = 0; i < row.pipes.size(); ++i) {
        const int readEnd = child->pipe(i).get();
        EXPECT_NE(fcntl(readEnd, F_GETFD) & FD_CLOEXEC, 0) << name << ": read ends close on exec";
        kindOf[linkTarget("/proc/self/fd/" + std::to_string(readEnd))] = "pipe " + std::to_string(i);
      }
      const std::string report = readAll(child->pipe(row.reportPipe));
      EXPECT_EQ(child->wait(), 0) << name;

      std::map<int, std::string> seen;
      std::istringstream lines(report);
      for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        ASSERT_NE(eq, std::string::npos) << name << ": " << line;
        const auto kind = kindOf.find(line.substr(eq + 1));
        seen[std::stoi(line.substr(0, eq))] = kind == kindOf.end() ? line.substr(eq + 1) : kind->second;
      }
      EXPECT_EQ(seen, row.expected) << name;
    }
  }
}

// A passed descriptor that would land on a standard stream, on a pipe or on
// another passed one is a failed start, not a child with the wrong plumbing.
TEST(ChildDescriptors, APassedDescriptorThatCollidesIsRefused) {
  const kx::UniqueFd file(open("/dev/null", O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(file);
  struct Case {
    const char* name;
    std::vector<kx::ChildPlan::Passed> passed;
  };
  const std::vector<Case> rows = {
      {"on standard error", {{file.get(), 2}}},
      {"on the pipe's descriptor", {{file.get(), 3}}},
      {"twice on one number", {{file.get(), 5}, {file.get(), 5}}},
      {"no descriptor at all", {{-1, 6}}},
  };
  for (const Case& row : rows) {
    kx::ChildPlan plan = planFor({"/bin/true"}, Path::Spawn);
    plan.pipes = {{1}, {3}};
    plan.passed = row.passed;
    kx::StartError error;
    EXPECT_FALSE(kx::startChild(plan, &error)) << row.name;
    EXPECT_EQ(error.error, EINVAL) << row.name;
  }
}

TEST(ChildDescriptors, NonBlockingReadsAskForIt) {
  for (const bool nonBlocking : {false, true}) {
    kx::ChildPlan plan = planFor({kRunnerChild, "bytes", "0"}, Path::Spawn);
    plan.pipes = {{1, 2}};
    plan.nonBlockingReads = nonBlocking;
    std::optional<kx::Child> child = kx::startChild(plan);
    ASSERT_TRUE(child);
    EXPECT_EQ((fcntl(child->pipe(0).get(), F_GETFL) & O_NONBLOCK) != 0, nonBlocking);
    EXPECT_EQ(child->wait(), 0);
  }
}

// ---- Signals

// Restores this process's signal mask and the dispositions it changed.
class ParentSignals {
 public:
  ParentSignals() {
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &block, &mask_);
    for (const int sig : kIgnored) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigaction(sig, &ignore, &saved_[sig]);
    }
  }
  ~ParentSignals() {
    for (const int sig : kIgnored) sigaction(sig, &saved_[sig], nullptr);
    pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
  }
  static constexpr int kIgnored[] = {SIGINT, SIGHUP, SIGPIPE};

 private:
  sigset_t mask_{};
  std::map<int, struct sigaction> saved_;
};

TEST(ChildSignals, StartWithAnEmptyMaskAndDefaultsButThoseKeptIgnored) {
  const ParentSignals parent;  // blocks SIGUSR1, ignores SIGINT, SIGHUP and SIGPIPE
  struct Case {
    const char* name;
    Path path;
    std::vector<int> ignored;
    const char* sigIgn;
  };
  const std::vector<Case> rows = {
      {"spawned: nothing ignored", Path::Spawn, {}, "0000000000000000"},
      {"forked: nothing ignored", Path::Fork, {}, "0000000000000000"},
      {"forked: SIGPIPE kept ignored", Path::Fork, {SIGPIPE}, "0000000000001000"},
      {"spawned on request of ignored signals", Path::Spawn, {SIGPIPE, SIGHUP}, "0000000000001001"},
  };
  for (const Case& row : rows) {
    kx::ChildPlan plan = planFor({kRunnerChild, "signals"}, row.path);
    plan.pipes = {{1}};
    plan.ignoredSignals = row.ignored;
    std::optional<kx::Child> child = kx::startChild(plan);
    ASSERT_TRUE(child) << row.name;
    std::istringstream report(readAll(child->pipe(0)));
    EXPECT_EQ(child->wait(), 0) << row.name;
    std::string blockedLabel, blocked, ignoredLabel, ignored;
    report >> blockedLabel >> blocked >> ignoredLabel >> ignored;
    EXPECT_EQ(blockedLabel + blocked, "SigBlk:0000000000000000") << row.name;
    EXPECT_EQ(ignoredLabel, "SigIgn:") << row.name;
    // glibc's posix_spawn leaves the signals it reserves for itself (32 up to
    // SIGRTMIN) ignored; the C library of the new program takes them over.
    std::uint64_t reserved = 0;
    for (int sig = 32; sig < SIGRTMIN; ++sig) reserved |= std::uint64_t{1} << (sig - 1);
    EXPECT_EQ(std::stoull(ignored, nullptr, 16) & ~reserved, std::stoull(row.sigIgn, nullptr, 16)) << row.name;
  }
}

// A child leads a group of its own on both start roads, so that a signal
// sent to our group (a terminal's Ctrl+C) does not reach it.
TEST(ChildSignals, EachChildLeadsAProcessGroupOfItsOwn) {
  for (const Path path : {Path::Spawn, Path::Fork}) {
    kx::ChildPlan plan = planFor({"/bin/sh", "-c", "exec sleep 30"}, path);
    std::optional<kx::Child> child = kx::startChild(plan);
    ASSERT_TRUE(child);
    EXPECT_EQ(getpgid(child->pid()), child->pid()) << (path == Path::Spawn ? "spawned" : "forked");
    EXPECT_NE(getpgid(child->pid()), getpgrp());
    child->signal(SIGKILL);
    child->wait();
  }
}

// ---- Failed starts

TEST(ChildStart, AFailedStartIsReportedAndLeavesNothingBehind) {
  const fs::path notExecutable = fs::temp_directory_path() / ("kx-not-executable-" + std::to_string(getpid()));
  std::ofstream(notExecutable) << "not a program\n";
  fs::permissions(notExecutable, fs::perms::owner_read | fs::perms::owner_write);
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    kx::ChildPlan::Lookup lookup;
    int error;
  };
  const std::vector<Case> rows = {
      {"missing path", {"/nonexistent/kx-program"}, kx::ChildPlan::Lookup::AsGiven, ENOENT},
      {"name on no PATH folder", {"kx-no-such-program-anywhere"}, kx::ChildPlan::Lookup::SearchPath, ENOENT},
      {"bare name not looked up", {"sh"}, kx::ChildPlan::Lookup::AsGiven, ENOENT},
      {"file without execute permission", {notExecutable.string()}, kx::ChildPlan::Lookup::AsGiven, EACCES},
      {"no program at all", {}, kx::ChildPlan::Lookup::SearchPath, EINVAL},
      {"empty program name", {""}, kx::ChildPlan::Lookup::SearchPath, EINVAL},
  };
  const std::vector<pid_t> before = ownChildren();
  for (const Path path : {Path::Spawn, Path::Fork}) {
    for (const Case& row : rows) {
      const std::string name = std::string(row.name) + (path == Path::Fork ? " (fork)" : " (spawn)");
      kx::ChildPlan plan = planFor(row.argv, path);
      plan.lookup = row.lookup;
      plan.pipes = {{1, 2}};
      kx::StartError failure;
      const std::optional<kx::Child> child = kx::startChild(plan, &failure);
      EXPECT_FALSE(child) << name;
      EXPECT_EQ(failure.error, row.error) << name;
    }
  }
  EXPECT_EQ(ownChildren(), before) << "a failed start leaves no child, running or zombie";
  fs::remove(notExecutable);
}

TEST(ChildStart, ABareNameMissingFromPathIsTriedInTheFallbackFolder) {
  const char* oldPath = std::getenv("PATH");
  const std::string saved = oldPath ? oldPath : "";
  setenv("PATH", "/nonexistent", 1);
  for (const Path path : {Path::Spawn, Path::Fork}) {
    kx::ChildPlan plan = planFor({"sh", "-c", "exit 6"}, path);
    EXPECT_FALSE(kx::startChild(plan)) << "PATH holds no sh";
    plan.fallbackFolder = "/bin";
    std::optional<kx::Child> child = kx::startChild(plan);
    ASSERT_TRUE(child);
    EXPECT_EQ(child->wait(), 6);
  }
  setenv("PATH", saved.c_str(), 1);
}

// ---- Waiting and dropping

TEST(ChildWait, ExitCodesAndWaitingWithoutReaping) {
  struct Case {
    const char* name;
    const char* script;
    int signal;  // sent once the child runs; 0 for none
    int code;
  };
  const std::vector<Case> rows = {
      {"exit status", "exit 3", 0, 3},
      {"success", "exit 0", 0, 0},
      {"ended by SIGTERM", "sleep 30", SIGTERM, kx::kEndedBySignal + SIGTERM},
      {"ended by SIGKILL", "sleep 30", SIGKILL, kx::kEndedBySignal + SIGKILL},
  };
  for (const Case& row : rows) {
    std::optional<kx::Child> child = kx::startChild(planFor({"/bin/sh", "-c", row.script}, Path::Spawn));
    ASSERT_TRUE(child) << row.name;
    const pid_t pid = child->pid();
    if (row.signal != 0) {
      EXPECT_FALSE(child->waitForExit(milliseconds(100))) << row.name << ": still running";
      kill(pid, row.signal);
    }
    EXPECT_TRUE(child->waitForExit(milliseconds(5000))) << row.name;
    EXPECT_EQ(processState(pid), 'Z') << row.name << ": exited, and left for its owner to reap";
    EXPECT_EQ(child->tryWait(), row.code) << row.name;
    EXPECT_EQ(child->pid(), 0) << row.name;
    EXPECT_EQ(processState(pid), 0) << row.name;
  }
}

TEST(ChildWait, ADroppedChildIsReapedWhetherItHasExitedOrNot) {
  for (const Path path : {Path::Spawn, Path::Fork}) {
    const char* name = path == Path::Fork ? "fork" : "spawn";
    pid_t exited = 0;
    {
      std::optional<kx::Child> child = kx::startChild(planFor({"/bin/sh", "-c", "exit 0"}, path));
      ASSERT_TRUE(child) << name;
      exited = child->pid();
      ASSERT_TRUE(child->waitForExit(milliseconds(5000))) << name;
    }
    EXPECT_EQ(processState(exited), 0) << name << ": reaped on the spot";

    pid_t running = 0;
    const auto dropped = std::chrono::steady_clock::now();
    {
      // Longer than any delay of a busy machine: dropping it must not wait for its end.
      std::optional<kx::Child> child = kx::startChild(planFor({"/bin/sh", "-c", "sleep 5"}, path));
      ASSERT_TRUE(child) << name;
      running = child->pid();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - dropped, milliseconds(4000)) << name << ": dropping never waits";
    EXPECT_NE(processState(running), 0) << name << ": a dropped child is not killed";
    EXPECT_TRUE(waitUntil([&] { return processState(running) == 0; }, milliseconds(30000)))
        << name << ": no zombie stays behind";
  }
}

TEST(ChildWait, MovingAChildHandsOnTheProcessAndItsPipes) {
  std::optional<kx::Child> started = kx::startChild([] {
    kx::ChildPlan plan = planFor({kRunnerChild, "pid"}, Path::Spawn);
    plan.pipes = {{1}};
    return plan;
  }());
  ASSERT_TRUE(started);
  const pid_t pid = started->pid();
  kx::Child moved = std::move(*started);
  started.reset();  // the moved-from child owns nothing to reap or close
  EXPECT_EQ(moved.pid(), pid);
  EXPECT_EQ(readAll(moved.pipe(0)), std::to_string(pid));
  EXPECT_EQ(moved.wait(), 0);
}

TEST(ChildDeathSignal, AChildDiesWithTheProcessThatStartedIt) {
  // orphan_starter starts runner_child with SIGKILL as its death signal and
  // exits at once.
  kx::ChildPlan plan;
  plan.argv = {KX_ORPHAN_STARTER, kRunnerChild, "bytes", "0", "30000"};
  plan.pipes = {{1}};
  std::optional<kx::Child> starter = kx::startChild(plan);
  ASSERT_TRUE(starter);
  const std::string orphanText = readAll(starter->pipe(0));
  EXPECT_EQ(starter->wait(), 0);
  ASSERT_FALSE(orphanText.empty());
  const pid_t orphan = std::stoi(orphanText);
  EXPECT_TRUE(waitUntil([&] {
    const char state = processState(orphan);
    return state == 0 || state == 'Z';
  })) << "the child outlived its parent";
}

// A day of dropped children: however many are let go while they still run,
// one thread reaps them all, and none stays behind as a zombie.
TEST(ChildWait, DroppedRunningChildrenShareOneReaper) {
  const auto threads = [] {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task")) ++n;
    return n;
  };
  // A first one starts the reaper, should this test run first.
  { std::optional<kx::Child> child = kx::startChild(planFor({"/bin/sh", "-c", "sleep 0.2"}, Path::Spawn)); }
  const std::size_t before = threads();
  std::vector<pid_t> dropped;
  for (int i = 0; i < 30; ++i) {
    std::optional<kx::Child> child = kx::startChild(planFor({"/bin/sh", "-c", "sleep 1"}, Path::Spawn));
    ASSERT_TRUE(child);
    dropped.push_back(child->pid());
  }
  EXPECT_EQ(threads(), before) << "a thread per dropped child";
  EXPECT_TRUE(waitUntil([&] {
    for (const pid_t pid : dropped)
      if (processState(pid) != 0) return false;
    return true;
  })) << "a dropped child stayed behind";
}

// Signals reach the child through its pidfd while it is ours, and nobody once
// it has been reaped.
TEST(ChildSignal, SignalsGoToTheChildOnlyUntilItIsReaped) {
  std::optional<kx::Child> child = kx::startChild(planFor({"/bin/sh", "-c", "sleep 30"}, Path::Spawn));
  ASSERT_TRUE(child);
  EXPECT_GE(child->processFd(), 0);
  EXPECT_TRUE(child->signal(SIGTERM));
  EXPECT_EQ(child->wait(), kx::kEndedBySignal + SIGTERM);
  EXPECT_EQ(child->processFd(), -1);
  EXPECT_FALSE(child->signal(SIGTERM));
}

// ---- UniqueFd

bool isOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(UniqueFd, MovesHandTheDescriptorOnAndCloseItOnce) {
  const int raw = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(raw, 0);
  kx::UniqueFd first(raw);
  kx::UniqueFd second(std::move(first));
  EXPECT_FALSE(first);
  EXPECT_EQ(first.get(), -1);
  EXPECT_EQ(second.get(), raw);
  kx::UniqueFd third;
  third = std::move(second);
  EXPECT_EQ(third.get(), raw);
  EXPECT_TRUE(isOpen(raw));
  third = kx::UniqueFd();  // assigning another closes the one held
  EXPECT_FALSE(isOpen(raw));

  // The number comes back for the next open; the emptied owners must not
  // close it a second time.
  const kx::UniqueFd reused(open("/dev/null", O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(reused.get(), raw);
  first.reset();
  second = kx::UniqueFd();
  { const kx::UniqueFd gone(std::move(first)); }
  EXPECT_TRUE(isOpen(raw));
}

TEST(UniqueFd, ReleaseAndResetToTheSameDescriptorKeepItOpen) {
  kx::UniqueFd owner(open("/dev/null", O_RDONLY | O_CLOEXEC));
  const int raw = owner.get();
  owner.reset(raw);  // holding the same descriptor again closes nothing
  EXPECT_TRUE(isOpen(raw));
  EXPECT_EQ(owner.release(), raw);
  EXPECT_FALSE(owner);
  EXPECT_TRUE(isOpen(raw));
  close(raw);
}

}  // namespace
