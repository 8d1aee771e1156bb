// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/conversion_notice.h"

#include <gtest/gtest.h>

namespace {

// The rows trace unit change and precision: 999'499 bytes is 999.499 kB and reads "999 kB", but
// 999'500 rounds to 1000 kB and so moves up as "1.0 MB"; below 10 of a unit one decimal is kept,
// so 9'949'999 reads "9.9 MB" while 9'950'000 reads "10 MB".
TEST(FileSizeText, PowersOfAThousandAtReadablePrecision) {
  struct {
    std::uintmax_t bytes;
    const char* text;
  } cases[] = {{0, "0 bytes"},           {999, "999 bytes"},        {1000, "1 kB"},
               {999'499, "999 kB"},      {999'500, "1.0 MB"},       {3'240'000, "3.2 MB"},
               {9'949'999, "9.9 MB"},    {9'950'000, "10 MB"},      {41'200'000, "41 MB"},
               {999'499'999, "999 MB"},  {1'300'000'000, "1.3 GB"}};
  // Streaming the byte count names the failing row.
  for (const auto& c : cases) EXPECT_EQ(kx::fileSizeText(c.bytes), c.text) << c.bytes;
}

TEST(FinishedNoticeBody, NamesTheOutputAndBothSizes) {
  EXPECT_EQ(kx::finishedNoticeBody("resized-Trip.mp4.avi", 41'000'000, 312'000'000),
            "resized-Trip.mp4.avi \u2014 41 MB (was 312 MB)");
}

TEST(FittedNoticeBody, SaysTheSizeReachedAndTheLimit) {
  // Rounded as a plain file size, 7'999'999 would read "8.0 MB"; the expected "7.9 MB" shows the
  // fitted body keeps the size below the limit.
  EXPECT_EQ(kx::fittedNoticeBody("resized-Trip.mp4", 24'600'000, 25'000'000),
            "resized-Trip.mp4 \u2014 24.6 MB of 25 MB");
  // Just under the limit never reads as the limit.
  EXPECT_EQ(kx::fittedNoticeBody("resized-Trip.mp4", 7'999'999, 8'000'000), "resized-Trip.mp4 \u2014 7.9 MB of 8 MB");
}

}  // namespace
