// SPDX-License-Identifier: GPL-3.0-or-later
#include "road_support.h"

#include <QApplication>

#include <cstdlib>

#include "test_support.h"

namespace roadtest {

// Both the probe tool and the grab tool must be present in the application directory.
bool mediaToolBuilt() {
  return fs::exists(kxtest::toolPath(kxtest::appDir(), kxtest::Tool::Probe)) &&
         fs::exists(kxtest::toolPath(kxtest::appDir(), kxtest::Tool::Grab));
}

// Builds ffmpeg lavfi inputs: a testsrc picture at the given size at 25 fps and a sine tone of the
// same length. The options give a keyframe every 25 frames, that is once per second, and -shortest
// ends the file at the shorter stream.
fs::path testsrcVideo(const fs::path& path, int width, int height, int seconds) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::string secs = std::to_string(seconds);
  return kxtest::makeVideo(path, {"-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=25:duration=" + secs,
                                  "-f", "lavfi", "-i", "sine=duration=" + secs, "-c:v", "libx264",
                                  "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "25", "-c:a",
                                  "aac", "-shortest"});
}

fs::path colourVideo(const fs::path& path, int width, int height,
                     const std::vector<std::string>& colours) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  std::string graph;
  std::string inputs;
  for (std::size_t i = 0; i < colours.size(); ++i) {
    // Each colour becomes a one-second 25 fps source labelled c0, c1 and so on. For {"red",
    // "green"} at 320 x 180 the graph ends in "[c0][c1]concat=n=2:v=1:a=0", so the colours play in
    // list order.
    graph += "color=c=" + colours[i] + ":s=" + size + ":r=25:d=1[c" + std::to_string(i) + "];";
    inputs += "[c" + std::to_string(i) + "]";
  }
  graph += inputs + "concat=n=" + std::to_string(colours.size()) + ":v=1:a=0";
  return kxtest::makeVideo(path, {"-f", "lavfi", "-i", graph, "-c:v", "libx264", "-preset",
                                  "ultrafast", "-pix_fmt", "yuv420p", "-g", "25"});
}

// The member order matters here: fixture_ is built from appFolder_, so the folder must exist
// first.
RoadWindow::RoadWindow(const std::string& name)
    : appFolder_(kxtest::makeAppFolder(name)),
      fixture_(std::make_unique<kxtest::WindowFixture>(appFolder_)) {
  form().show();
  // Draining events after show lets the window finish showing before a test drives it.
  kxtest::drainEvents();
}

void RoadWindow::select(const fs::path& video) {
  // The dialog is primed before the click, because Command6_Click is what opens it.
  fixture_->dialog.willChoose(video);
  kxtest::drive(form()).Command6_Click();
}

void RoadWindow::selectCancelled() {
  fixture_->dialog.willCancel();
  kxtest::drive(form()).Command6_Click();
}

double colourShare(const QImage& image, const QColor& colour, int tolerance) {
  // A null image returns 0 instead of dividing by a zero pixel count.
  if (image.isNull()) return 0;
  // The image is converted to RGB32 first, so pixelColor reads every source format the same way.
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  long near = 0;
  for (int y = 0; y < rgb.height(); ++y) {
    for (int x = 0; x < rgb.width(); ++x) {
      const QColor c = rgb.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) <= tolerance &&
          std::abs(c.green() - colour.green()) <= tolerance &&
          std::abs(c.blue() - colour.blue()) <= tolerance)
        ++near;
    }
  }
  return static_cast<double>(near) / (static_cast<double>(rgb.width()) * rgb.height());
}

// A pixel counts as black when each of its channels is 40 or less.
double blackShare(const QImage& image) { return colourShare(image, Qt::black, 40); }

}  // namespace roadtest
