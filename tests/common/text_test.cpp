// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/text.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <thread>

namespace {

// This is the value findNoCase gives back when the word is not found.
constexpr std::size_t npos = std::string_view::npos;

// The set of blanks is a parameter: in the last row only spaces are cut, so the tab at the front
// and the comma at the end stay.
TEST(Trimmed, CutsTheGivenBlanksAtBothEnds) {
  const struct {
    const char* name;
    std::string_view text, blanks, expected;
  } rows[] = {
      {"spaces and tabs", " \t 640 \t", kx::kBlanks, "640"},
      {"inner blanks stay", "  a b  ", kx::kBlanks, "a b"},
      {"all blank", " \t \t", kx::kBlanks, ""},
      {"empty", "", kx::kBlanks, ""},
      {"nothing to cut", "x", kx::kBlanks, "x"},
      {"spaces only leaves a tab", " \t480, ", " ", "\t480,"},
  };
  for (const auto& row : rows) EXPECT_EQ(kx::trimmed(row.text, row.blanks), row.expected) << row.name;
}

// Only blanks at the start are cut, so "N/A  " keeps its trailing spaces and an all-blank text
// becomes empty.
TEST(TrimmedFront, CutsOnlyTheStart) {
  const struct {
    const char* name;
    std::string_view text, expected;
  } rows[] = {
      {"padded rate", "   8.3kbits/s", "8.3kbits/s"},
      {"the end stays", "N/A  ", "N/A  "},
      {"all blank", "    ", ""},
      {"empty", "", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(kx::trimmedFront(row.text, " "), row.expected) << row.name;
}

// Only ASCII capitals change. Bytes above 127 keep their values, so a path given as raw bytes is
// changed in its ASCII letters alone.
TEST(Lowered, LowersLettersAndLeavesOtherBytes) {
  EXPECT_EQ(kx::lowered("/TMP/Short/ABC~1.MP4"), "/tmp/short/abc~1.mp4");
  EXPECT_EQ(kx::lowered(""), "");
  // A name that is not ASCII keeps its bytes: paths are bytes.
  EXPECT_EQ(kx::lowered("\xC3\x89T\xE9.AVI"), "\xC3\x89t\xE9.avi");
  EXPECT_EQ(kx::lowered('Q'), 'q');
  EXPECT_EQ(kx::lowered('7'), '7');
}

// The search starts at `from`. An empty word is found at `from` itself while `from` is at most the
// text's length: "abc" from 3 gives 3, and from 4 gives npos.
TEST(NoCase, FindsIgnoringLetterCase) {
  const struct {
    const char* name;
    std::string_view text, word;
    std::size_t from, expected;
  } rows[] = {
      {"word in another case", "  DURATION: 00:00:02.00", "Duration", 0, 2},
      {"first of two", "a time= b TIME=", "time", 0, 2},
      {"from past the first", "a time= b TIME=", "time", 3, 10},
      {"at the very end", "xtime", "TIME", 0, 1},
      {"cut short by the end", "tim", "time", 0, npos},
      {"absent", "Input #0, avi", "video", 0, npos},
      {"empty word at the start", "abc", "", 0, 0},
      {"empty word at the end", "abc", "", 3, 3},
      {"empty word past the end", "abc", "", 4, npos},
      {"empty word in empty text", "", "", 0, 0},
      {"word in empty text", "", "x", 0, npos},
  };
  for (const auto& row : rows)
    EXPECT_EQ(kx::findNoCase(row.text, row.word, row.from), row.expected) << row.name;
}

// endsWithNoCase compares only the tail, so "vv-ffmpeg.exe" ends with "v-ffmpeg.exe". A text
// shorter than the word, such as "v-ffmpeg.ex", never matches.
TEST(NoCase, ComparesStartsAndEnds) {
  EXPECT_TRUE(kx::equalsNoCase("Unknown FORMAT", "unknown format"));
  EXPECT_FALSE(kx::equalsNoCase("Unknown format", "Unknown  format"));
  EXPECT_TRUE(kx::equalsNoCase("", ""));
  EXPECT_TRUE(kx::startsWithNoCase("TIME=3.02", "time"));
  EXPECT_FALSE(kx::startsWithNoCase("tim", "time"));
  EXPECT_TRUE(kx::startsWithNoCase("anything", ""));
  EXPECT_TRUE(kx::endsWithNoCase("/opt/kx/tools/toolsout/VV-FFMPEG.EXE", "vv-ffmpeg.exe"));
  EXPECT_TRUE(kx::endsWithNoCase("vv-ffmpeg.exe", "v-ffmpeg.exe"));
  EXPECT_FALSE(kx::endsWithNoCase("ffmpeg.exe", "v-ffmpeg.exe"));
  EXPECT_FALSE(kx::endsWithNoCase("v-ffmpeg.ex", "v-ffmpeg.exe"));
  EXPECT_TRUE(kx::endsWithNoCase("", ""));
}

// The three fields give hours, minutes and seconds, and anything after the seconds is dropped:
// "00:01:23.45" is 0*3600 + 1*60 + 23 = 83. The result is 32-bit, so "99:59:59.99" gives 356400 +
// 3540 + 59 = 359999.
TEST(HhMmSsSeconds, ReadsThreeTwoCharacterFields) {
  const struct {
    const char* name;
    std::string_view text;
    std::optional<std::int32_t> expected;
  } rows[] = {
      {"duration text", "00:01:23.45", 83},
      {"beyond 16 bits", "99:59:59.99", 99 * 3600 + 59 * 60 + 59},
      {"nothing after the seconds", "01:02:03", 3723},
      {"one-character seconds field at the end", "00:00:5", 5},
      {"a blank before a digit is allowed", " 1:02:03", 3723},
      {"fields are not checked against 60", "00:75:00", 4500},
      {"a sign is read", "-1:00:00.00", -3600},
      {"not a time", "N/A, start:", std::nullopt},
      {"no seconds", "00:01", std::nullopt},
      {"a field of letters", "00:0a:01.00", std::nullopt},
      {"a blank field", "00:  :01.00", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(kx::hhmmssSeconds(row.text), row.expected) << row.name;
}

// Reads `fd` to its end into `out`, slowly, so that the writer blocks often.
std::thread slowReader(int fd, std::string& out) {
  // A read of 0 means end of file, which comes only once the write end is closed. A negative
  // result, such as a read broken by the timer signal, is skipped and the loop reads again. `out`
  // is captured by reference, so the caller must join before looking at it.
  return std::thread([fd, &out] {
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) != 0;) {
      if (n > 0) out.append(buf, static_cast<std::size_t>(n));
      usleep(50);
    }
  });
}

// The handler does nothing; installing it means SIGALRM breaks a blocked write off instead of
// ending the process.
void onAlarm(int) {}

// 2 << 20 is 2 MiB, much more than a pipe buffer usually holds, so writeAll has to wait on the
// reader many times.
TEST(WriteAll, WritesEverythingThroughInterruptionsAndPartialWrites) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string data(2 << 20, '\0');
  // Each byte depends on its position and on its 4096-byte block number, so a chunk that is lost,
  // repeated or out of order changes the received text.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 4096);

  // A timer signal without SA_RESTART breaks the blocked writes up; only this
  // thread takes it.
  struct sigaction action {}, old {};
  action.sa_handler = onAlarm;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGALRM, &action, &old), 0);
  sigset_t alarm, previous;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  // A new thread inherits the signal mask, so blocking SIGALRM while the reader is created keeps
  // the signal away from the reader. The old mask is restored right after, so the writing thread
  // takes the signal.
  pthread_sigmask(SIG_BLOCK, &alarm, &previous);
  std::string received;
  std::thread reader = slowReader(fds[0], received);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);

  // The timer fires every 500 microseconds, again and again, for as long as the write lasts.
  const itimerval every{{0, 500}, {0, 500}};
  setitimer(ITIMER_REAL, &every, nullptr);
  const bool written = kx::writeAll(fds[1], data);
  // The timer is stopped before the pipe is closed, and the old handler is restored last, once no
  // alarm can still arrive.
  const itimerval stop{};
  setitimer(ITIMER_REAL, &stop, nullptr);
  // Closing the write end is what lets the reader see end of file and leave its loop, so the join
  // can return.
  close(fds[1]);
  reader.join();
  close(fds[0]);
  sigaction(SIGALRM, &old, nullptr);

  EXPECT_TRUE(written);
  EXPECT_EQ(received.size(), data.size());
  EXPECT_TRUE(received == data);
}

// -1 is no descriptor, so the write fails at once.
TEST(WriteAll, FailsWhenNothingCanBeWritten) {
  EXPECT_FALSE(kx::writeAll(-1, "a"));
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  // With SIGPIPE ignored, writing to a pipe whose read end is closed fails with an error instead
  // of ending the process; the old disposition is restored afterwards.
  const auto oldPipe = signal(SIGPIPE, SIG_IGN);
  EXPECT_FALSE(kx::writeAll(fds[1], "nobody reads"));
  // An empty text counts as fully written, even on this broken pipe.
  EXPECT_TRUE(kx::writeAll(fds[1], "")) << "nothing to write is no failure";
  signal(SIGPIPE, oldPipe);
  close(fds[1]);
}

}  // namespace
