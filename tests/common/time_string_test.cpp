// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/time_string.h"

#include <gtest/gtest.h>

namespace {

TEST(TimeString, ShowsHoursColonMinutesPointSeconds) {
  const struct {
    std::int32_t seconds;
    const char* text;
  } rows[] = {
      {0, "0:00.00"},          {1, "0:00.01"},        {59, "0:00.59"},
      {65, "0:01.05"},         {3599, "0:59.59"},     {3600, "1:00.00"},
      {3661, "1:01.01"},       {24 * 3600 - 1, "23:59.59"},  // hours are not limited to 23
      {100 * 3600, "100:00.00"}, {2147483647, "596523:14.07"},
  };
  // The text is whole hours, then minutes and seconds as two digits each: 3661 is 1 hour, 1 minute
  // and 1 second, giving "1:01.01". Even the largest 32-bit value still converts.
  for (const auto& row : rows) EXPECT_EQ(kx::TimeString(row.seconds), row.text) << row.seconds;
}

}  // namespace
