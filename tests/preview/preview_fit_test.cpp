// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview/preview_fit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kx::SurfaceSize;

// A surface buffer size, the width W and height H from the frame's header, and the area expected
// from fitPreview.
struct FitRow {
  const char* name;
  SurfaceSize buffer;
  std::int32_t W, H;
  SurfaceSize area;
};

class FitPreview : public testing::TestWithParam<FitRow> {};

// Compared as doubles, because a side can come out fractional (112.5).
TEST_P(FitPreview, FollowsTheFrameProportions) {
  const FitRow& row = GetParam();
  const SurfaceSize area = kx::fitPreview(row.buffer, row.W, row.H);
  EXPECT_DOUBLE_EQ(area.width, row.area.width);
  EXPECT_DOUBLE_EQ(area.height, row.area.height);
}

// Worked rows for a 240 x 200 buffer. For 1280 x 720 the height is 240 * 720 / 1280 = 135. For 704
// x 576 it is 196.36, rounded to 196. A portrait 720 x 1280 keeps height 200 and gets width 200 *
// 720 / 1280 = 112.5, which is not rounded. A 480 x 225 frame gives 112.5, which rounds to the
// even 112. A zero W or H keeps the buffer.
INSTANTIATE_TEST_SUITE_P(
    Frames, FitPreview,
    testing::Values(
        FitRow{"hd_landscape", {240, 200}, 1280, 720, {240, 135}},
        FitRow{"vga_four_by_three", {240, 200}, 640, 480, {240, 180}},
        FitRow{"pal_720x576", {240, 200}, 720, 576, {240, 192}},
        FitRow{"pal_704x576_height_rounded", {240, 200}, 704, 576, {240, 196}},
        FitRow{"portrait_480x640", {240, 200}, 480, 640, {150, 200}},
        FitRow{"portrait_720x1280_width_not_rounded", {240, 200}, 720, 1280, {112.5, 200}},
        FitRow{"square_smaller_than_buffer_takes_own_size", {240, 200}, 160, 160, {160, 160}},
        FitRow{"square_larger_than_buffer_grows_taller", {240, 200}, 320, 320, {240, 240}},
        FitRow{"square_as_wide_as_buffer_changes_nothing", {240, 200}, 240, 240, {240, 200}},
        FitRow{"header_not_recognised_keeps_buffer", {240, 200}, 0, 0, {240, 200}},
        FitRow{"only_width_known_keeps_buffer", {240, 200}, 640, 0, {240, 200}},
        FitRow{"nearly_square_landscape_taller_than_200", {240, 200}, 220, 200, {240, 218}},
        FitRow{"height_half_rounds_to_even", {240, 200}, 480, 225, {240, 112}},  // 112.5
        FitRow{"buffer_height_rounded_first", {240, 200.5}, 0, 0, {240, 200}},
        FitRow{"zero_buffer_counts_as_one", {0, 0}, 0, 0, {1, 1}}),
    [](const testing::TestParamInfo<FitRow>& info) { return std::string(info.param.name); });

// The width passes through unrounded, the height rounds half to even (202.5 becomes 202), and zero
// is raised to one, so {0, 0.4} gives {1, 1}.
TEST(TimeBarRedrawSize, KeepsTheWidthAndRoundsTheHeight) {
  EXPECT_EQ(kx::timeBarRedrawSize({112.5, 200}), (SurfaceSize{112.5, 200}));
  EXPECT_EQ(kx::timeBarRedrawSize({360, 202.5}), (SurfaceSize{360, 202}));
  EXPECT_EQ(kx::timeBarRedrawSize({0, 0.4}), (SurfaceSize{1, 1}));
}

}  // namespace
