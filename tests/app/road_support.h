// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared by the video-road window tests: generated videos, the window over a
// scratch application folder with the real media tool, and pixel checks.

#include <QColor>
#include <QImage>

#include <filesystem>
#include <memory>
#include <string>

#include "window_fixture.h"

namespace roadtest {

namespace fs = std::filesystem;

/// True when the media tool has been built into KX_APP_DIR.
bool mediaToolBuilt();

/// A testsrc video (moving colour bars) with a tone, h264 in mp4.
fs::path testsrcVideo(const fs::path& path, int width, int height, int seconds);

/// A silent video whose frames are one plain colour per second, in order
/// (for example {"red", "green", "blue"} for a 3-second video).
fs::path colourVideo(const fs::path& path, int width, int height,
                     const std::vector<std::string>& colours);

/// The window, loaded and shown, over a fresh application folder `name` that
/// holds a copy of the built media tool.
class RoadWindow {
 public:
  explicit RoadWindow(const std::string& name);
  kx::Form1& form() { return fixture_->form(); }
  kx::Form1* operator->() { return &fixture_->form(); }
  kxtest::WindowFixture& fixture() { return *fixture_; }
  const fs::path& appFolder() const { return appFolder_; }
  /// Clicks Select Video with the dialog answering `video`.
  void select(const fs::path& video);
  /// Clicks Select Video with the dialog cancelled.
  void selectCancelled();
  /// The frame file the grab writes.
  fs::path frameFile() const { return appFolder_ / "tempf" / "tempfr.jpg"; }

 private:
  fs::path appFolder_;
  std::unique_ptr<kxtest::WindowFixture> fixture_;
};

/// The road window's form, for kxtest::ui, state and drive.
inline kx::Form1& formOf(RoadWindow& window) { return window.form(); }

/// Share of the image's pixels within `tolerance` (per channel) of `colour`.
double colourShare(const QImage& image, const QColor& colour, int tolerance = 60);

/// Share of pixels that are near black.
double blackShare(const QImage& image);

}  // namespace roadtest
