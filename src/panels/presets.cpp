// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/presets.h"

namespace kx {

// A function-local static built on first call, so the returned reference stays valid for the whole
// program. The Combo2 entries come first.
const std::array<PresetEntry, 21>& presetEntries() {
  using enum PresetList;
  static const std::array<PresetEntry, 21> entries{{
      {Combo2, "iPhone Video"},
      {Combo2, "iPOD Video Medium (320x240)"},
      {Combo2, "iPOD Video2 XL (640x480)"},
      {Combo2, "iPOD Nano"},
      {Combo2, "iPOD Mini (MP3)"},
      {Combo2, "iPOD Shuffle (MP3)"},
      {Combo2, "Sony PSP (Minimal Size)"},
      {Combo2, "Sony PSP(Normal)"},
      {Combo2, "Sony PSP (Excellent Quality)"},
      {Combo2, "Sony PSP (Average)"},
      {Combo2, "3GP for Mobile Phones"},
      {Combo1, "MPEG (Max Compatible)"},
      {Combo1, "MPEG (Best Quality)"},
      {Combo1, "WMV (WindowsMedia - Compatible)"},
      {Combo1, "WMV (WindowsMedia - Best Quality)"},
      {Combo1, "DivX-Best Quality"},
      {Combo1, "DivX-Compatible"},
      {Combo1, "QuickTime (MOV)"},
      {Combo1, "MP3 Sound(MP3)"},
      {Combo1, "WAVE Sound(WAV)"},
      {Combo1, "AVI (uncompressed)"},
  }};
  return entries;
}

const std::array<PanelRow, 9>& panelRows(PanelButton button) {
  using C = PanelControl;
  using V = PanelVisibility;
  // All three tables list the same nine controls in the same order and differ only in visibility.
  static const std::array<PanelRow, 9> fileSelect{{
      {C::SB2, V::Hidden},
      {C::txturl, V::Shown},
      {C::cmdCancel, V::Shown},
      {C::Command1, V::Shown},
      {C::Combo1, V::Hidden},
      {C::Combo2, V::Hidden},
      {C::chkMobile, V::Hidden},
      {C::chkComputer, V::Hidden},
      {C::pb1, V::Shown},
  }};
  // SB2 is shown here only while chkComputer is checked; otherwise it keeps its current state.
  static const std::array<PanelRow, 9> computer{{
      {C::SB2, V::ShownIfComputerChecked},
      {C::txturl, V::Shown},
      {C::cmdCancel, V::Hidden},
      {C::Command1, V::Hidden},
      {C::Combo1, V::Shown},
      {C::Combo2, V::Hidden},
      {C::chkMobile, V::Hidden},
      {C::chkComputer, V::Shown},
      {C::pb1, V::Hidden},
  }};
  static const std::array<PanelRow, 9> mobile{{
      {C::SB2, V::ShownIfMobileChecked},
      {C::txturl, V::Shown},
      {C::cmdCancel, V::Hidden},
      {C::Command1, V::Hidden},
      {C::Combo1, V::Hidden},
      {C::Combo2, V::Shown},
      {C::chkMobile, V::Shown},
      {C::chkComputer, V::Hidden},
      {C::pb1, V::Hidden},
  }};
  // FileSelect, and any value outside the enumerators, falls through to the fileSelect table.
  switch (button) {
    case PanelButton::Computer: return computer;
    case PanelButton::Mobile: return mobile;
    case PanelButton::FileSelect: break;
  }
  return fileSelect;
}

std::optional<bool> panelRowVisible(PanelVisibility rule, bool computerChecked, bool mobileChecked) {
  switch (rule) {
    case PanelVisibility::Hidden: return false;
    case PanelVisibility::Shown: return true;
    case PanelVisibility::ShownIfComputerChecked:
      // A conditional rule never yields false: with its box unchecked it returns nullopt, which
      // leaves the control untouched.
      return computerChecked ? std::optional<bool>(true) : std::nullopt;
    case PanelVisibility::ShownIfMobileChecked:
      return mobileChecked ? std::optional<bool>(true) : std::nullopt;
  }
  // Reached only for a value outside the four enumerators, which is treated as leaving the control
  // as it was.
  return std::nullopt;
}

}  // namespace kx
