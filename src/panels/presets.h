// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The parked output panels: the preset entries of the two lists, which panel
// button shows or hides which control, and the rule that keeps the two
// "Activate conversion" boxes exclusive. Plain data; no entry carries a format
// of its own and nothing here reaches a conversion.

#include <array>
#include <optional>
#include <string_view>

namespace kx {

enum class PresetList { Combo1, Combo2 };

struct PresetEntry {
  PresetList list;
  std::string_view text;
};

/// The 21 entries in the order initCombo appends them (mobile list first).
const std::array<PresetEntry, 21>& presetEntries();

enum class PanelButton { FileSelect, Computer, Mobile };  // Command2, Command3, Command4

enum class PanelControl { SB2, txturl, cmdCancel, Command1, Combo1, Combo2, chkMobile, chkComputer, pb1 };

enum class PanelVisibility {
  Hidden,
  Shown,
  ShownIfComputerChecked,  // shown when chkComputer is checked, else left as it was
  ShownIfMobileChecked,    // shown when chkMobile is checked, else left as it was
};

struct PanelRow {
  PanelControl control;
  PanelVisibility visibility;
};

/// What one panel button does, row by row in the order it is applied.
const std::array<PanelRow, 9>& panelRows(PanelButton button);

/// The visibility a row sets, or nullopt when it leaves the control as it was.
std::optional<bool> panelRowVisible(PanelVisibility rule, bool computerChecked, bool mobileChecked);

/// The value the other box must take after a box was clicked and is now
/// `clickedBoxChecked`: unchecked when the clicked box is checked, else nothing.
constexpr std::optional<bool> otherBoxAfterClick(bool clickedBoxChecked) {
  if (clickedBoxChecked) return false;
  return std::nullopt;
}

}  // namespace kx
