// SPDX-License-Identifier: GPL-3.0-or-later
// The pure decoration rules: which face a button shows, and which mouse
// gestures move the frameless window.

#include <gtest/gtest.h>

#include "decoration/button_face.h"
#include "decoration/window_drag.h"

namespace {

using namespace kx;

// One row per pointer state: whether the button is held down, whether the pointer is over it, and
// the face colour expected then.
struct FaceCase {
  const char* name;
  bool pressed;
  bool hovered;
  Rgb expected;
};

// Pressed wins even after the pointer leaves the button, so dragging off a held button keeps the
// down colour; hover only counts when the button is not pressed.
TEST(ButtonFace, PressedBeatsHoverAndHoverBeatsRest) {
  const ButtonLook look = commandButtonLook();
  const FaceCase cases[] = {
      {"at rest shows the up colour", false, false, {32, 103, 208}},
      {"under the pointer shows the hover colour", false, true, {80, 153, 233}},
      {"pressed under the pointer shows the down colour", true, true, {16, 103, 160}},
      {"pressed and dragged off shows the down colour", true, false, {16, 103, 160}},
  };
  for (const FaceCase& row : cases)
    EXPECT_EQ(buttonFace(look, row.pressed, row.hovered), row.expected) << row.name;
}

// Each look carries its own up, hover and down faces and its own caption colour; the main-command
// and download looks share faces and differ only in caption colour.
TEST(ButtonFace, EachLookKeepsItsOwnColours) {
  struct LookCase {
    const char* name;
    ButtonLook look;
    Rgb up, hover, down, caption;
  };
  const LookCase cases[] = {
      {"main commands", commandButtonLook(), {32, 103, 208}, {80, 153, 233}, {16, 103, 160}, {0, 64, 64}},
      {"download", downloadButtonLook(), {32, 103, 208}, {80, 153, 233}, {16, 103, 160}, {0, 0, 128}},
      {"cancel", cancelButtonLook(), {0, 128, 128}, {0, 192, 192}, {0, 64, 64}, {0, 0, 128}},
      {"save", saveButtonLook(), {192, 192, 192}, {224, 224, 224}, {64, 64, 64}, {64, 64, 64}},
  };
  for (const LookCase& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(buttonFace(row.look, false, false), row.up);
    EXPECT_EQ(buttonFace(row.look, false, true), row.hover);
    EXPECT_EQ(buttonFace(row.look, true, true), row.down);
    EXPECT_EQ(row.look.forecolor, row.caption);
    // None of the four looks turns on displayhand.
    EXPECT_FALSE(row.look.displayhand);
  }
  // Border brightness and font are checked for the download look alone.
  EXPECT_EQ(downloadButtonLook().borderbrightness, 4);
  EXPECT_EQ(std::string(downloadButtonLook().fontFamily), "Comic Sans MS");
  EXPECT_EQ(downloadButtonLook().fontPoints, 11.25);
}

// A move needs the press to land on bare background with the left button and nothing else held; a
// control under the pointer, another button alone, or any extra button held with the left stops
// it.
TEST(WindowDrag, OnlyTheLeftButtonAloneOnBareBackgroundMoves) {
  struct DragCase {
    const char* name;
    int mask;
    bool bare;
    bool moves;
  };
  const DragCase cases[] = {
      {"left alone on background", kLeftButton, true, true},
      {"left alone on a control", kLeftButton, false, false},
      {"right alone", kRightButton, true, false},
      {"middle alone", kMiddleButton, true, false},
      {"left with right", kLeftButton | kRightButton, true, false},
      {"left with middle", kLeftButton | kMiddleButton, true, false},
      {"no button", 0, true, false},
  };
  for (const DragCase& row : cases) EXPECT_EQ(movesWindow(row.mask, row.bare), row.moves) << row.name;
}

// buttonMask gives left 1, right 2, middle 4 and any other button 8, and adds them: left with
// another is 9, all four is 15.
TEST(WindowDrag, HeldButtonsMakeTheirOwnBits) {
  struct MaskCase {
    const char* name;
    HeldButtons held;
    int mask;
  };
  const MaskCase cases[] = {
      {"none", {}, 0},
      {"left", {.left = true}, 1},
      {"right", {.right = true}, 2},
      {"middle", {.middle = true}, 4},
      {"another button", {.other = true}, 8},
      {"left and another", {.left = true, .other = true}, 9},
      {"all four", {true, true, true, true}, 15},
  };
  for (const MaskCase& row : cases) EXPECT_EQ(buttonMask(row.held), row.mask) << row.name;
  // Another button held beside the left one stops a move.
  EXPECT_TRUE(movesWindow(buttonMask({.left = true}), true));
  // Adding the other-button bit makes the mask 9, which the left-button-alone rule turns down.
  EXPECT_FALSE(movesWindow(buttonMask({.left = true, .other = true}), true));
}

}  // namespace
