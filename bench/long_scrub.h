// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The time bar on long videos, a part of select_bench: a 2-hour 1080p30 H.264
// file with B-frames and a keyframe every 10 s (as phones and camcorders write
// them), as MP4, MKV and MPEG-TS, made by concatenating a short encode with
// `-c copy` and removed afterwards. On 20 random seconds of each, measured
// from the click (the window's own handler) to the picture painted, each
// paired with the plain one-shot `ffmpeg -ss T -i F -vframes 1` grab:
//   "<C> first picture"         median <= 60 ms, worst <= 200 ms
//   "<C> exact frame"           median <= 450 ms, worst <= 1000 ms
//   "<C> +1 s step exact frame" median <= 150 ms
//   "<C> right frame"           20/20 raw pixels as FFmpeg's exact frame
//                               (MPEG-TS: the same frame of the MP4)
//   "grab server peak memory"   <= 120 MB resident
// KX_BENCH_LONG_MINUTES (default 120) and KX_BENCH_PIECE_SECONDS (default
// 120) make the file shorter for a quick run.

#include <filesystem>
#include <functional>
#include <string>

class QSlider;

namespace kx {
class Form1;
class PictureBox;
}  // namespace kx

namespace kxbench {

struct ScrubWindow {
  kx::Form1* form;
  kx::PictureBox* preview;  // Picture2
  QSlider* timeBar;         // tslide
  /// Selects `video` as Select Video does (the dialog answering it).
  std::function<void(const std::string& video)> select;
};

/// Prints the rows; true when all of them hold.
bool measureLongScrub(const ScrubWindow& window, const std::filesystem::path& scratch);

}  // namespace kxbench
