// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace kxtest {
namespace {

// The reason on one line: the records file holds one skip a line.
std::string oneLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  // Once trailing newlines and spaces are cut, any inner newline or tab becomes a space, so a
  // reason never splits a record line or adds a column beside the tab after the test's name.
  for (char& c : text)
    if (c == '\n' || c == '\t') c = ' ';
  // A blank reason, as from GTEST_SKIP() with no message, becomes this placeholder, so every
  // record has text after its tab.
  return text.empty() ? "(no reason given)" : text;
}

std::string skipReason(const testing::TestResult& result) {
  for (int i = 0; i < result.total_part_count(); ++i) {
    const testing::TestPartResult& part = result.GetTestPartResult(i);
    // The first skipped part's message is the reason; later parts are not read.
    if (part.skipped()) return oneLine(part.message());
  }
  return oneLine("");
}

}  // namespace

int finishRun(int result) {
  // A failure passes straight through, so nothing is printed or recorded and ctest sees the
  // failure, not the skip code.
  if (result != 0) return result;
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  std::vector<std::pair<std::string, std::string>> skips;
  for (int s = 0; s < unit.total_test_suite_count(); ++s) {
    const testing::TestSuite& suite = *unit.GetTestSuite(s);
    for (int t = 0; t < suite.total_test_count(); ++t) {
      const testing::TestInfo& info = *suite.GetTestInfo(t);
      // should_run() leaves out tests the filter excluded, so only tests that ran and skipped are
      // listed.
      if (info.should_run() && info.result()->Skipped())
        skips.emplace_back(std::string(suite.name()) + "." + info.name(), skipReason(*info.result()));
    }
  }
  if (skips.empty()) return 0;
  const char* recordsPath = std::getenv("KX_SKIP_RECORDS");
  std::ofstream records;
  // With KX_SKIP_RECORDS unset or empty the stream stays unopened, and its false state skips the
  // writes below; trunc leaves only this run's skips in the file.
  if (recordsPath && *recordsPath) records.open(recordsPath, std::ios::trunc);
  std::printf("%zu test(s) skipped, none failed:\n", skips.size());
  for (const auto& [name, reason] : skips) {
    std::printf("  SKIPPED %s: %s\n", name.c_str(), reason.c_str());
    if (records) records << name << '\t' << reason << '\n';
  }
  std::fflush(stdout);
  return kSkippedExitCode;
}

}  // namespace kxtest
