// SPDX-License-Identifier: GPL-3.0-or-later
// ConsoleCapture against real child processes: the test helper runner_child
// (exact bytes, its argv, its pid, its descriptors) and /bin/sh scripts. The
// runner never uses a shell itself; a test may name /bin/sh as the program.

#include "process/console_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "process/command_line.h"
#include "test_support.h"
#include "tool_processes.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The value RunProcess returns in the tests below when a run ends while its child is still
// running: after Cancel, after a nested run, or after the runner is dropped.
constexpr std::int32_t kStillActive = 259;
// The handler result that asks the runner to keep delivering output.
constexpr auto kKeepReading = kx::ConsoleCapture::ReadResult::KeepReading;

// Copies the KX_RUNNER_CHILD path into a std::string so callers can quote it and concatenate onto
// it.
std::string childPath() { return KX_RUNNER_CHILD; }

// The bytes runner_child writes in "bytes N" mode.
std::string pattern(std::size_t n) {
  std::string out(n, ' ');
  // Byte i is '!' plus (7i + i/93) mod 90, so every byte is printable. For example, i = 1 gives
  // '!' + 7, which is '('.
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>('!' + (i * 7 + i / 93) % 90);
  return out;
}

// The helper's path is quoted in case it contains blanks. The arguments are passed in as
// ready-made command-line text.
std::string child(const std::string& arguments) { return kx::quotedArgument(childPath()) + " " + arguments; }

// The script becomes a single quoted argument after -c, so /bin/sh is simply the program named on
// the line.
std::string sh(const std::string& script) { return "/bin/sh -c " + kx::quotedArgument(script); }

// Uses the steady clock, so a change of system time during a test cannot distort the elapsed
// milliseconds.
long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

// Chunk boundaries depend on timing, so most tests compare this concatenation rather than the list
// of chunks.
std::string join(const std::vector<std::string>& chunks) {
  std::string all;
  for (const auto& c : chunks) all += c;
  return all;
}

// True once the process has left the process table: exited and reaped. A
// zombie still has its /proc entry.
// The runs below end while their child still sleeps for 5 s: a run that
// waited for the child would take those 5 s, a busy machine takes nowhere
// near the second of margin.
constexpr long kLongBeforeTheChildEnds = 4000;

// Gone from the process table: reaped, not only exited.
bool waitUntilGone(pid_t pid, milliseconds limit) {
  // Polls through kxtest::waitUntil. Returns false if the pid is still listed, zombie included,
  // when the limit runs out.
  return kxtest::waitUntil([pid] { return kxtest::processState(pid) == 0; }, limit);
}

// A runner whose ReadProcess events are recorded.
struct Recorded {
  kx::ConsoleCapture runner;
  std::vector<std::string> chunks;
  Recorded() {
    // The handler captures this, so a Recorded must not be copied or moved while a run can call
    // it. Each chunk is copied into a std::string because a string_view does not own its bytes.
    runner.setReadHandler([this](std::string_view data) {
      chunks.emplace_back(data);
      return kKeepReading;
    });
  }
};

// These are the same idle values that later tests check once each run has ended.
TEST(ConsoleCapture, IsIdleBeforeTheFirstRun) {
  kx::ConsoleCapture runner;
  EXPECT_EQ(runner.CommandLine(), "");
  EXPECT_EQ(runner.ProcessID(), 0);
}

// 100 bytes written at once are expected to arrive in a single read, and therefore as exactly one
// event.
TEST(ConsoleCapture, SmallOutputArrivesAsOneEvent) {
  Recorded r;
  EXPECT_EQ(r.runner.RunProcess(child("bytes 100")), 0);
  ASSERT_EQ(r.chunks.size(), 1u);
  EXPECT_EQ(r.chunks[0], pattern(100));
}

TEST(ConsoleCapture, ShellPrintfIsOneEvent) {
  Recorded r;
  // The \\n in the C++ literal reaches printf as backslash-n, which printf turns into a newline.
  // The output must not be split at the line break.
  EXPECT_EQ(r.runner.RunProcess(sh("printf 'hello\\nworld'")), 0);
  EXPECT_EQ(r.chunks, std::vector<std::string>{"hello\nworld"});
}

// At most 4096 bytes per chunk means 10000 bytes need at least three events (4096 + 4096 + 1808),
// hence the lower bound.
TEST(ConsoleCapture, TenThousandBytesComeInChunksOfAtMost4096InOrder) {
  Recorded r;
  // The child writes only after a pause, while the runner is already waiting.
  EXPECT_EQ(r.runner.RunProcess(child("bytes 10000 200")), 0);
  EXPECT_GE(r.chunks.size(), 3u);
  for (const auto& c : r.chunks) {
    EXPECT_LE(c.size(), 4096u);
    // An empty chunk would be an event carrying no data, and the runner must never deliver one.
    EXPECT_FALSE(c.empty());
  }
  EXPECT_EQ(join(r.chunks), pattern(10000));
}

// ASSERT stops at the first oversized chunk rather than reporting hundreds of them.
TEST(ConsoleCapture, AMegabyteArrivesWhole) {
  Recorded r;
  EXPECT_EQ(r.runner.RunProcess(child("bytes 1000000")), 0);
  for (const auto& c : r.chunks) ASSERT_LE(c.size(), 4096u);
  EXPECT_EQ(join(r.chunks), pattern(1000000));
}

// Both streams feed the same capture. The sleeps space out the writes so their order is fixed:
// out1, err, out2.
TEST(ConsoleCapture, StandardErrorJoinsStandardOutputInWriteOrder) {
  Recorded r;
  EXPECT_EQ(r.runner.RunProcess(sh("printf out1; sleep 0.05; printf err >&2; sleep 0.05; printf out2")), 0);
  EXPECT_EQ(join(r.chunks), "out1errout2");
}

// With no output the handler is never called, yet the exit status is still returned.
TEST(ConsoleCapture, SilentChildGivesNoEventAndItsExitCode) {
  Recorded r;
  EXPECT_EQ(r.runner.RunProcess(sh("exit 7")), 7);
  EXPECT_TRUE(r.chunks.empty());
}

// The early look happens only some of the time, so the check repeats 20 rounds, each with a fresh
// Recorded.
TEST(ConsoleCapture, ExitCodeAfterOutputIsTheRealOneEveryTime) {
  // The child exits right after its output ends; the runner must not report
  // 259 because it looked a moment too early.
  for (int i = 0; i < 20; ++i) {
    Recorded r;
    ASSERT_EQ(r.runner.RunProcess(sh("printf x; exit 42")), 42) << "round " << i;
  }
}

// A child killed by signal 9 is reported as 128 + 9 = 137, the shell's convention, rather than as
// 0 or kStillActive.
TEST(ConsoleCapture, ChildKilledBySignalGives128PlusSignal) {
  Recorded r;
  EXPECT_EQ(r.runner.RunProcess(sh("kill -9 $$")), 128 + 9);
}

// "sh" has no directory part, so it must be found through PATH. The inner double quotes keep the
// script as a single argument.
TEST(ConsoleCapture, ProgramWithoutSlashIsFoundOnPath) {
  Recorded r;
  EXPECT_EQ(r.runner.RunProcess("sh -c \"printf found; exit 3\""), 3);
  EXPECT_EQ(join(r.chunks), "found");
}

// commandLine is a std::string rather than a const char* because one row builds its line at run
// time.
struct FailedStartCase {
  const char* name;
  std::string commandLine;
};

class ConsoleCaptureFailedStart : public ::testing::TestWithParam<FailedStartCase> {};

// A failed start must return 0 quickly, deliver no output, never call the event pump, and leave
// the runner idle.
TEST_P(ConsoleCaptureFailedStart, ReturnsZeroAtOnceWithNoEventAndIdleState) {
  Recorded r;
  int pumps = 0;
  r.runner.setEventPump([&] { ++pumps; });
  const auto start = Clock::now();
  EXPECT_EQ(r.runner.RunProcess(GetParam().commandLine), 0);
  // The 500 ms bound makes a runner that waited or retried after a failed start fail the test.
  EXPECT_LT(msSince(start), 500);
  EXPECT_TRUE(r.chunks.empty());
  EXPECT_EQ(pumps, 0);
  EXPECT_EQ(r.runner.CommandLine(), "");
  EXPECT_EQ(r.runner.ProcessID(), 0);
}

// std::ofstream creates the file without execute permission, so starting it must fail even though
// its content is a valid script.
fs::path notExecutableFile() {
  const fs::path p = kxtest::freshDir("not-executable") / "plain.txt";
  std::ofstream(p) << "echo should not run\n";
  return p;
}

// Covers a missing path, a name not found on PATH, empty and blank lines, an empty quoted program
// name, a directory, and a file that lacks execute permission.
INSTANTIATE_TEST_SUITE_P(
    Table, ConsoleCaptureFailedStart,
    ::testing::Values(
        FailedStartCase{"missingProgramPath", "\"/nonexistent/kx/v-ffmpeg.exe\" -i \"/x.mp4\""},
        FailedStartCase{"missingProgramOnPath", "kx-no-such-program-anywhere -version"},
        FailedStartCase{"emptyCommandLine", ""}, FailedStartCase{"blankCommandLine", "   "},
        FailedStartCase{"emptyProgramName", "\"\" -i x"},
        FailedStartCase{"folderAsProgram", "/tmp"},
        FailedStartCase{"fileWithoutExecuteRight", notExecutableFile().string()}),
    [](const auto& info) { return std::string(info.param.name); });

// The child pauses before writing, which gives a leftover cancel flag time to end the run early if
// Cancel wrongly carried over.
TEST(ConsoleCapture, CancelOutsideARunDoesNotStopTheNextRun) {
  Recorded r;
  r.runner.Cancel();
  EXPECT_EQ(r.runner.RunProcess(child("bytes 50 100")), 0);
  EXPECT_EQ(join(r.chunks), pattern(50));
}

TEST(ConsoleCapture, CancelInHandlerEndsReadingAndLeavesTheChildRunning) {
  Recorded r;
  pid_t pid = 0;
  r.runner.setReadHandler([&](std::string_view data) {
    r.chunks.emplace_back(data);
    // The pid is captured inside the handler because ProcessID reads 0 once the run has ended.
    pid = r.runner.ProcessID();
    r.runner.Cancel();
    return kKeepReading;
  });
  const auto start = Clock::now();
  EXPECT_EQ(r.runner.RunProcess(sh("printf first; sleep 5; printf second")), kStillActive);
  EXPECT_LT(msSince(start), kLongBeforeTheChildEnds);
  EXPECT_EQ(r.chunks, std::vector<std::string>{"first"});
  ASSERT_GT(pid, 0);
  // The child must still exist right after RunProcess returns, which shows the runner did not kill
  // it.
  EXPECT_TRUE(fs::exists("/proc/" + std::to_string(pid))) << "the runner never terminates its child";
  // Once the child exits it is reaped: no zombie stays behind.
  EXPECT_TRUE(waitUntilGone(pid, milliseconds(20000)));
}

// If the child has already exited by the time the cancelled run ends, its real exit code (5) is
// returned instead of kStillActive.
TEST(ConsoleCapture, CancelInHandlerGivesTheExitCodeOfAChildThatHasExited) {
  Recorded r;
  r.runner.setReadHandler([&](std::string_view data) {
    r.chunks.emplace_back(data);
    r.runner.Cancel();
    std::this_thread::sleep_for(milliseconds(300));  // the child exits meanwhile
    return kKeepReading;
  });
  EXPECT_EQ(r.runner.RunProcess(sh("printf x; exit 5")), 5);
  EXPECT_EQ(r.chunks.size(), 1u);
}

// Cancelling on the third pump call must end the run at once with kStillActive, and the pump is
// not called again.
TEST(ConsoleCapture, CancelFromTheEventPumpEndsTheRun) {
  kx::ConsoleCapture runner;
  int pumps = 0;
  runner.setEventPump([&] {
    if (++pumps == 3) runner.Cancel();
  });
  const auto start = Clock::now();
  EXPECT_EQ(runner.RunProcess(sh("sleep 5")), kStillActive);
  EXPECT_EQ(pumps, 3);
  EXPECT_LT(msSince(start), kLongBeforeTheChildEnds);
}

// A 0.5 s child with a pump about every 20 ms gives roughly 25 calls. The range 10 to 120 allows
// for scheduling delays but not for a busy loop.
TEST(ConsoleCapture, EventPumpRunsOftenWithoutSpinning) {
  kx::ConsoleCapture runner;
  int pumps = 0;
  runner.setEventPump([&] { ++pumps; });
  EXPECT_EQ(runner.RunProcess(sh("sleep 0.5")), 0);
  // About every 20 ms: a window stays responsive, the processor stays idle.
  EXPECT_GE(pumps, 10);
  EXPECT_LE(pumps, 120);
}

TEST(ConsoleCapture, NestedRunInHandlerDeliversInnerChunksAndEndsTheOuterRun) {
  kx::ConsoleCapture runner;
  std::vector<std::string> events;
  int depth = 0;
  std::int32_t innerResult = -1;
  std::string innerCommandLine;
  std::int32_t innerPid = -1;
  // "unset" differs from the expected empty string, so the later check proves the assignment
  // really happened.
  std::string afterInnerCommandLine = "unset";
  std::int32_t afterInnerPid = -1;
  const std::string innerCmd = child("pid");
  runner.setReadHandler([&](std::string_view data) {
    // depth counts active handler calls, which identifies the inner chunk as one delivered while
    // the outer handler is still on the stack.
    ++depth;
    events.push_back(std::to_string(depth) + ":" + std::string(data));
    // Matching on "outer1" ensures only the first outer chunk starts an inner run.
    if (depth == 1 && data == "outer1") {
      innerResult = runner.RunProcess(innerCmd);
      // Read right after the inner run returns: the runner is already idle, and the outer run then
      // ends without reading "outer2".
      afterInnerCommandLine = runner.CommandLine();
      afterInnerPid = runner.ProcessID();
    } else if (depth == 2) {
      // Inside the inner run, the accessors describe the inner child rather than the outer one.
      innerCommandLine = runner.CommandLine();
      innerPid = runner.ProcessID();
    }
    --depth;
    return kKeepReading;
  });
  const auto start = Clock::now();
  const std::int32_t outer = runner.RunProcess(sh("printf outer1; sleep 5; printf outer2"));
  EXPECT_LT(msSince(start), kLongBeforeTheChildEnds);
  EXPECT_EQ(outer, kStillActive);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], "1:outer1");
  EXPECT_EQ(events[1].substr(0, 2), "2:") << "inner chunk while the outer handler is active";
  // child("pid") prints its own pid, so the inner chunk must equal what ProcessID reported.
  EXPECT_EQ(events[1].substr(2), std::to_string(innerPid));
  EXPECT_EQ(innerResult, 0);
  EXPECT_EQ(innerCommandLine, innerCmd);
  EXPECT_EQ(afterInnerCommandLine, "");
  EXPECT_EQ(afterInnerPid, 0);
  EXPECT_EQ(runner.CommandLine(), "");
  EXPECT_EQ(runner.ProcessID(), 0);
}

// Even a nested run that fails to start ends the outer run, so only "a" arrives and kStillActive
// is returned.
TEST(ConsoleCapture, NestedRunWhoseChildFailsStillEndsTheOuterRun) {
  Recorded r;
  r.runner.setReadHandler([&](std::string_view data) {
    r.chunks.emplace_back(data);
    EXPECT_EQ(r.runner.RunProcess("/nonexistent/program"), 0);
    return kKeepReading;
  });
  EXPECT_EQ(r.runner.RunProcess(sh("printf a; sleep 1; printf b")), kStillActive);
  EXPECT_EQ(r.chunks, std::vector<std::string>{"a"});
}

// started limits this to one inner run, since the pump keeps being called during and after it. The
// inner output reaches the same handler, and the outer run ends before printing "outer".
TEST(ConsoleCapture, NestedRunFromTheEventPump) {
  Recorded r;
  bool started = false;
  r.runner.setEventPump([&] {
    if (started) return;
    started = true;
    EXPECT_EQ(r.runner.RunProcess(sh("printf inner; exit 4")), 4);
  });
  EXPECT_EQ(r.runner.RunProcess(sh("sleep 1; printf outer")), kStillActive);
  EXPECT_EQ(r.chunks, std::vector<std::string>{"inner"});
}

// The run lasts until every holder of the output has closed it, not merely until the direct child
// exits, hence at least 450 ms.
TEST(ConsoleCapture, GrandchildrenHoldingThePipeKeepTheRunOpen) {
  Recorded r;
  const auto start = Clock::now();
  // The shell exits at once; its background child writes half a second later.
  EXPECT_EQ(r.runner.RunProcess(sh("(sleep 0.5; printf late) & printf early")), 0);
  EXPECT_GE(msSince(start), 450);
  EXPECT_EQ(join(r.chunks), "earlylate");
}

// Here the output closes while the child lives on. The run must end without waiting out the sleep,
// and returns kStillActive because the child has not exited.
TEST(ConsoleCapture, ChildThatClosesItsOutputButRunsOnDoesNotHangTheRun) {
  Recorded r;
  const auto start = Clock::now();
  EXPECT_EQ(r.runner.RunProcess(sh("printf $$; exec >/dev/null 2>&1; sleep 5")), kStillActive);
  EXPECT_LT(msSince(start), kLongBeforeTheChildEnds);
  // The only output is $$, the shell's own pid.
  const pid_t pid = std::stoi(join(r.chunks));
  EXPECT_TRUE(waitUntilGone(pid, milliseconds(20000)));
}

// In argv mode runner_child writes its argv, each entry followed by a NUL byte, so the output must
// equal expected byte for byte.
TEST(ConsoleCapture, ArgumentsAndPathArriveUnchangedAndNoShellRuns) {
  const fs::path dir = kxtest::freshDir("argv") / "dir with \"quotes\" $HOME ; | && * `x` 'q'";
  fs::create_directories(dir);
  // Naming the copied helper with $(id), backticks and & checks that the program path is also used
  // exactly as given.
  const fs::path program = dir / "child $(id) `id` & prog";
  fs::copy_file(childPath(), program);
  // Three arguments would create marker if any shell expanded them, so its absence shows that none
  // did.
  const fs::path marker = dir.parent_path() / "shell-ran";
  const std::vector<std::string> args{"argv",
                                      "plain",
                                      "with blank",
                                      "quote\"inside",
                                      "$HOME",
                                      "`touch " + marker.string() + "`",
                                      "$(touch " + marker.string() + ")",
                                      "; touch " + marker.string(),
                                      "| true",
                                      "&&",
                                      "*",
                                      "'single'",
                                      "back\\slash\\",
                                      "",
                                      "tab\there",
                                      "trailing\\\\",
                                      "\\\"",
                                      "ünïcødé"};
  std::string cmdLine = kx::quotedArgument(program.string());
  std::string expected = program.string() + '\0';
  for (const auto& a : args) {
    cmdLine += " " + kx::quotedArgument(a);
    expected += a + '\0';
  }
  Recorded r;
  EXPECT_EQ(r.runner.RunProcess(cmdLine), 0);
  EXPECT_EQ(join(r.chunks), expected);
  EXPECT_FALSE(fs::exists(marker));
}

// During a run, CommandLine returns the line exactly as passed, and ProcessID matches the pid the
// child prints itself.
TEST(ConsoleCapture, CommandLineAndProcessIdDescribeTheRunWhileItRuns) {
  Recorded r;
  const std::string cmd = child("pid");
  std::string seenCommandLine;
  std::int32_t seenPid = 0;
  r.runner.setReadHandler([&](std::string_view data) {
    r.chunks.emplace_back(data);
    seenCommandLine = r.runner.CommandLine();
    seenPid = r.runner.ProcessID();
    return kKeepReading;
  });
  EXPECT_EQ(r.runner.RunProcess(cmd), 0);
  ASSERT_EQ(r.chunks.size(), 1u);
  EXPECT_EQ(seenCommandLine, cmd);
  EXPECT_EQ(std::to_string(seenPid), r.chunks[0]);
  EXPECT_EQ(r.runner.CommandLine(), "");
  EXPECT_EQ(r.runner.ProcessID(), 0);
}

TEST(ConsoleCapture, HandlerThatStopsOrThrowsEndsTheRunWithZero) {
  // Stop is how a handler ends the reading; a handler that throws all the
  // same must not take the runner (or the window's stack) down with it.
  const std::vector<std::pair<std::string, bool>> rows = {{"stop result", false}, {"throws", true}};
  for (const auto& [name, throws] : rows) {
    Recorded r;
    pid_t pid = 0;
    // Before C++20 a lambda cannot capture a structured binding, so the flag is copied into an
    // ordinary variable.
    const bool throwing = throws;
    r.runner.setReadHandler([&](std::string_view data) {
      r.chunks.emplace_back(data);
      pid = r.runner.ProcessID();
      if (throwing) throw std::runtime_error("handler failed");
      return kx::ConsoleCapture::ReadResult::Stop;
    });
    std::int32_t result = -1;
    // The child's exit code 9 is not what comes back: a run ended by its handler reports 0.
    EXPECT_NO_THROW(result = r.runner.RunProcess(sh("printf a; sleep 0.3; printf b; exit 9"))) << name;
    EXPECT_EQ(result, 0) << name;
    EXPECT_EQ(r.chunks, std::vector<std::string>{"a"}) << name;
    EXPECT_EQ(r.runner.CommandLine(), "") << name;
    EXPECT_EQ(r.runner.ProcessID(), 0) << name;
    ASSERT_GT(pid, 0) << name;
    EXPECT_TRUE(waitUntilGone(pid, milliseconds(5000))) << name << ": the child is reaped once it exits";
    // The runner is fit for the next run.
    r.runner.setReadHandler([&](std::string_view data) {
      r.chunks.emplace_back(data);
      return kKeepReading;
    });
    EXPECT_EQ(r.runner.RunProcess(sh("printf again; exit 2")), 2) << name;
  }
}

TEST(ConsoleCapture, EventPumpThatThrowsEndsTheRunWithZero) {
  kx::ConsoleCapture runner;
  // Even a thrown int, not only a std::exception, must be caught inside RunProcess.
  runner.setEventPump([] { throw 17; });
  std::int32_t result = -1;
  EXPECT_NO_THROW(result = runner.RunProcess(sh("sleep 0.3; exit 9")));
  EXPECT_EQ(result, 0);
}

// The handler destroys the runner whose RunProcess is still on the stack, and raw keeps the call
// target. The test expects kStillActive and no second chunk.
TEST(ConsoleCapture, OwnerMayDropTheRunnerInsideAHandler) {
  auto runner = std::make_unique<kx::ConsoleCapture>();
  std::vector<std::string> chunks;
  runner->setReadHandler([&](std::string_view data) {
    chunks.emplace_back(data);
    runner.reset();
    return kKeepReading;
  });
  kx::ConsoleCapture* raw = runner.get();
  EXPECT_EQ(raw->RunProcess(sh("printf a; sleep 1; printf b")), kStillActive);
  EXPECT_EQ(chunks, std::vector<std::string>{"a"});
  EXPECT_EQ(runner, nullptr);
}

// The replacement handler takes effect from the next chunk on, while the current call finishes
// normally.
TEST(ConsoleCapture, HandlerMayReplaceItselfWhileRunning) {
  kx::ConsoleCapture runner;
  std::vector<std::string> chunks;
  runner.setReadHandler([&](std::string_view data) {
    chunks.emplace_back("first:" + std::string(data));
    runner.setReadHandler([&](std::string_view more) {
      chunks.emplace_back("second:" + std::string(more));
      return kKeepReading;
    });
    return kKeepReading;
  });
  EXPECT_EQ(runner.RunProcess(sh("printf a; sleep 0.1; printf b")), 0);
  EXPECT_EQ(chunks, (std::vector<std::string>{"first:a", "second:b"}));
}

TEST(ConsoleCapture, ChildGetsDevNullAsInputAndOnlyTheThreeStandardDescriptors) {
  // A descriptor of ours without close-on-exec must not reach the child.
  const int leaky = open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 0);
  Recorded fds;
  EXPECT_EQ(fds.runner.RunProcess(child("fds")), 0);
  EXPECT_EQ(join(fds.chunks), "0 1 2 ");
  close(leaky);

  Recorded input;
  // cat reads its input to the end; with /dev/null it sees end of file at once, so the run is not
  // left waiting for input.
  EXPECT_EQ(input.runner.RunProcess(sh("readlink /proc/self/fd/0; cat; printf done")), 0);
  EXPECT_EQ(join(input.chunks), "/dev/null\ndone");
}

TEST(ConsoleCapture, ChildKeepsTheParentsEnvironmentAndFolder) {
  // The final 1 overwrites any earlier value, so the result does not depend on the test order.
  setenv("KX_RUNNER_TEST_VALUE", "value with blanks", 1);
  Recorded r;
  EXPECT_EQ(r.runner.RunProcess(sh("printf '%s|%s' \"$KX_RUNNER_TEST_VALUE\" \"$(pwd -P)\"")), 0);
  // pwd -P and fs::canonical both resolve symbolic links, so the two paths compare equal even when
  // the folder is reached through one.
  EXPECT_EQ(join(r.chunks), "value with blanks|" + fs::canonical(fs::current_path()).string());
}

TEST(ConsoleCapture, ManyRunsLeaveNoDescriptorsBehind) {
  // The reaper's pidfds are left out: it holds one for each dropped child of
  // earlier tests that still runs, and lets go of it once that one ends.
  auto openDescriptors = [] {
    int n = 0;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      if (fs::read_symlink(fd.path(), ec).string() != "anon_inode:[pidfd]") ++n;
    }
    return n;
  };
  // A warm-up run comes first, so any descriptors opened once on first use are already counted in
  // before.
  Recorded warmUp;
  warmUp.runner.RunProcess(sh("printf x"));
  const auto before = openDescriptors();
  for (int i = 0; i < 50; ++i) {
    Recorded r;
    // Alternates exiting children with failed starts, so neither path may leak a descriptor over
    // 50 runs.
    r.runner.RunProcess(i % 2 ? sh("printf x; exit 1") : std::string("/nonexistent/x"));
  }
  EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
