// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file dialog's filter text: "Description (pattern)|pattern" entries
// joined by "|", grown by AddFilter, and its reading as a list of name filters
// that a file dialog offers.

#include <string>
#include <vector>

namespace kx {

/// The filter text after one more entry: the current text, "|" if it is not
/// empty, description, " (", pattern, ")|", pattern.
std::string appendFilterEntry(const std::string& current, const std::string& description,
                              const std::string& pattern);

/// One name filter per entry, in order, as a file dialog takes them
/// ("Description (p1 p2)"). An entry's shown text stays as written, so an empty
/// pattern shows as "Video Files ()" and filters nothing: the dialog offers
/// every file. Patterns separated by ";" become blank-separated, and "*.*"
/// becomes "*" so that names without a dot are offered as well.
std::vector<std::string> nameFiltersOf(const std::string& filterText);

}  // namespace kx
