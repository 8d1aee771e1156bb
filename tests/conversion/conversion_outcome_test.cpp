// SPDX-License-Identifier: GPL-3.0-or-later
// The verdict on a conversion that ended by itself: the tool's exit code, the
// file it left, and the line of its output that the message quotes.

#include "conversion/conversion_outcome.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <ctime>

#include "common/exit_codes.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using kx::ConversionEnd;

// One row of the table: the test's name, how the run ended, and the message expected for it.
struct VerdictCase {
  const char* name;
  ConversionEnd end;
  std::optional<std::string> message;  // nullopt: finished, no message
};

class ConversionVerdict : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(ConversionVerdict, ToldOnlyWhenTheFileWasNotFinished) {
  EXPECT_EQ(kx::conversionFailureMessage(GetParam().end), GetParam().message);
}

// The fields go in ConversionEnd's order: exit code, whether an output file was written, the
// tool's output text, and the video that went missing, which is empty when the video was still
// there.
ConversionEnd ended(std::int32_t exitCode, bool outputWritten, std::string toolOutput, std::string missingVideo = {}) {
  return {exitCode, outputWritten, std::move(toolOutput), std::move(missingVideo)};
}

// A progress line of the tool's output; in the full-disk row it sits between the error lines, and
// the expected message shows it is not quoted.
const std::string kProgress = "frame=   75 fps=  0 q=-1.0 size=      46kB time=3.02 bitrate=125.9kbits/s\n";

// With a written file, an exit of 0 or kStillActive gives no message. In the full-disk row the
// quoted line is the last "Error" line, not the earlier one and not "Conversion failed!". A signal
// exit is told in words rather than quoted. An exit of 0 with no file and no output means the tool
// never started. In the last row the carriage returns are dropped and the progress line after the
// error is not quoted.
INSTANTIATE_TEST_SUITE_P(
    Table, ConversionVerdict,
    ::testing::Values(
        VerdictCase{"finished", ended(0, true, kProgress), std::nullopt},
        // Output ended but the tool had not yet exited: the file decides.
        VerdictCase{"stillExiting", ended(kx::kStillActive, true, kProgress), std::nullopt},
        VerdictCase{"missingInput",
                    ended(1, false, "/home/a/gone.mp4: No such file or directory\n"),
                    "The conversion did not finish; no output file was written.\n\n"
                    "/home/a/gone.mp4: No such file or directory"},
        // The command held "" in the gone video's place, so the tool names its next word.
        VerdictCase{"videoGone",
                    ended(1, false, "-sameq: No such file or directory\n", "/home/a/My Trip.MP4"),
                    "The conversion did not finish; no output file was written.\n\n"
                    "The video file is no longer there: /home/a/My Trip.MP4"},
        VerdictCase{"fullDisk",
                    ended(1, true,
                          kProgress + "Error writing trailer of /m/out.mp4: No space left on device\n" + kProgress +
                              "Error closing file /m/out.mp4: No space left on device\nConversion failed!\n"),
                    "The conversion did not finish; the output file is incomplete.\n\n"
                    "Error closing file /m/out.mp4: No space left on device"},
        VerdictCase{"killed",
                    ended(kx::kEndedBySignal + SIGKILL, true, kProgress),
                    "The conversion did not finish; the output file is incomplete.\n\n"
                    "The conversion tool was ended before it finished."},
        // A tool that cannot be started gives the runner's 0 and no output.
        VerdictCase{"notStarted",
                    ended(0, false, ""),
                    "The conversion did not finish; no output file was written.\n\n"
                    "The conversion tool could not be started."},
        VerdictCase{"carriageReturns",
                    ended(1, false, "Permission denied\r\r\n" + kProgress),
                    "The conversion did not finish; no output file was written.\n\nPermission denied"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each row holds the text, the alias to find, the path that replaces it, and the result. In the
// second row the real path contains the alias, so the result shows the replaced text is not
// searched again; an empty alias leaves the text as it was.
TEST(RealPath, EveryAliasIsReplaced) {
  const struct {
    const char* text;
    const char* alias;
    const char* real;
    const char* expected;
  } rows[] = {
      {"Error closing file /tmp/kx/short/ab12/converted_files/resized-a.mp4: No space left on device",
       "/tmp/kx/short/ab12", "/home/me/Kestrelix",
       "Error closing file /home/me/Kestrelix/converted_files/resized-a.mp4: No space left on device"},
      {"/s/x and /s/x", "/s/x", "/s/x/longer", "/s/x/longer and /s/x/longer"},  // the real path holds the alias
      {"nothing to change", "/s/x", "/real", "nothing to change"},
      {"an empty alias", "", "/real", "an empty alias"},
  };
  for (const auto& row : rows) EXPECT_EQ(kx::withRealPath(row.text, row.alias, row.real), row.expected);
}

// "first\n", kKeep 'a's and "last\n" together exceed kKeep, so the oldest characters drop out and
// exactly kKeep remain, ending with the newest.
TEST(OutputTail, KeepsTheLastPartWhateverTheChunks) {
  kx::OutputTail tail;
  tail.append("first\n");
  tail.append(std::string(kx::OutputTail::kKeep, 'a'));
  tail.append("last\n");
  EXPECT_EQ(tail.text().size(), kx::OutputTail::kKeep);
  EXPECT_TRUE(tail.text().ends_with("aaaalast\n"));
  // A single chunk longer than kKeep: only its last kKeep characters remain, which are kKeep - 3
  // 'b's followed by "end".
  tail.append(std::string(3 * kx::OutputTail::kKeep, 'b') + "end");
  EXPECT_EQ(tail.text(), std::string(kx::OutputTail::kKeep - 3, 'b') + "end");
}

TEST(OutputWritten, OnlyAFreshNonEmptyFileCounts) {
  const fs::path dir = kxtest::freshDir("outcome-files");
  const fs::path old = dir / "old.mp4";
  std::ofstream(old) << "from an earlier conversion";
  const fs::path empty = dir / "empty.mp4";
  std::ofstream{empty};
  // The earlier file's time is set well into the past, as a day-old output's.
  const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 86400, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, old.c_str(), times, 0), 0);

  // Taken after the old file's time was set and before the fresh file is written, so only the
  // fresh file is written at or after it.
  const auto start = std::chrono::system_clock::now();
  const fs::path fresh = dir / "fresh.mp4";
  std::ofstream(fresh) << "written now";

  EXPECT_TRUE(kx::outputWrittenSince(fresh.string(), start));
  EXPECT_FALSE(kx::outputWrittenSince(old.string(), start));
  // With the epoch as the start no file is too old, so the empty file here and the folder below
  // each fail for their own reason.
  EXPECT_FALSE(kx::outputWrittenSince(empty.string(), std::chrono::system_clock::time_point{}));
  EXPECT_FALSE(kx::outputWrittenSince((dir / "none.mp4").string(), start));
  EXPECT_FALSE(kx::outputWrittenSince(dir.string(), std::chrono::system_clock::time_point{}));
}

}  // namespace
