// SPDX-License-Identifier: GPL-3.0-or-later
#include "selection/file_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each entry is the name with its pattern in brackets, a bar, then the pattern, and a bar joins it
// to the text before: the first call on empty text gives "Video Files ()|" and the second adds
// "|Video Files ()|".
TEST(FilterText, GrowsByOneEntryPerAddFilter) {
  std::string text;
  for (int i = 0; i < 3; ++i) text = kx::appendFilterEntry(text, "Video Files", "");
  EXPECT_EQ(text, "Video Files ()||Video Files ()||Video Files ()|");
  EXPECT_EQ(kx::appendFilterEntry("", "All Files", "*.*"), "All Files (*.*)|*.*");
}

TEST(FilterText, EveryEntryBecomesOneNameFilter) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> filters;
  } rows[] = {
      {"no filter text", "", {}},
      {"three empty patterns shown as written, each offering every file",
       "Video Files ()||Video Files ()||Video Files ()|",
       {"Video Files ()", "Video Files ()", "Video Files ()"}},
      {"star dot star offers names without a dot too", "All Files (*.*)|*.*", {"All Files (*)"}},
      {"several patterns", "Pictures (*.jpg;*.png)|*.jpg;*.png", {"Pictures (*.jpg *.png)"}},
      {"entries after an empty one", "Video Files ()||All Files (*.*)|*.*",
       {"Video Files ()", "All Files (*)"}},
  };
  // The text is read as name and pattern pairs split at bars, so an empty pattern still pairs with
  // its name; the bracketed patterns come out with blanks for semicolons and with *.* as *.
  for (const auto& row : rows) EXPECT_EQ(kx::nameFiltersOf(row.text), row.filters) << row.name;
}

}  // namespace
