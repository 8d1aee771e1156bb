// SPDX-License-Identifier: GPL-3.0-or-later
// select_bench: the video road on the real window (offscreen) against the
// plain FFmpeg commands doing the same work, side by side in one run,
// alternating, on the same 1280 x 720 file.
//
// Figures, beside their targets (medians of the rounds):
// - "Select Video" to the first frame drawn (the click handler returns once
//   the probe, the grab and the fit are done) against plain ffprobe followed
//   by a plain one-frame ffmpeg; target: within 25 %;
// - a time-bar grab (click to the new frame drawn) against a plain one-frame
//   ffmpeg at the same second; target: within 15 %;
// - a size-slider redraw: its time, and the number of times anything in the
//   frame folder is opened meanwhile (inotify); target: no open at all;
// - a size-slider redraw at the preview's largest size, the slider's handler
//   and the preview's repaint timed one by one: what a user dragging the
//   slider waits for; target: median within a frame of a 60 Hz screen (16 ms).
// - the time bar on 2-hour files (long_scrub.h).
// Every frame timed is checked: the size of its surface, the clip's shape, and
// that it is the frame of the chosen second: the clip's top band is a grey
// whose level names its second (kBandLevel), under the moving test picture.

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QApplication>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/form1.h"
#include "app/picture_box.h"
#include "form1_test_access.h"
#include "long_scrub.h"
#include "measure.h"
#include "verdict.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 5;
constexpr double kSelectTarget = 1.25;
constexpr double kGrabTarget = 1.15;
constexpr int kSliderMoves = 200;
constexpr int kLargestRedraws = 60;
constexpr double kLargestRedrawTarget = 0.016;  // seconds
constexpr int kClipSeconds = 20;
constexpr int kBandHeight = 120;  // of 720

// The grey of the band during second `second`: far enough apart to survive
// the clip's compression and the preview's scaling.
int kBandLevel(int second) { return 10 + 12 * second; }

// The lavfi graph of the clip: testsrc2 with one grey band per second on top.
std::string clipGraph() {
  std::string graph, bands;
  for (int second = 0; second < kClipSeconds; ++second) {
    graph += kxbench::format("color=c=0x%02x%02x%02x:s=1280x%d:r=25:d=1[b%d];", kBandLevel(second),
                             kBandLevel(second), kBandLevel(second), kBandHeight, second);
    bands += kxbench::format("[b%d]", second);
  }
  graph += bands + kxbench::format("concat=n=%d:v=1:a=0[band];", kClipSeconds);
  graph += kxbench::format("testsrc2=size=1280x720:rate=25:duration=%d[t];[t][band]overlay=0:0", kClipSeconds);
  return graph;
}

using kxbench::nowSeconds;
using kxbench::runQuietly;

double timed(const std::vector<std::string>& args) {
  const double start = nowSeconds();
  if (runQuietly(args) != 0) std::fprintf(stderr, "failed: %s\n", args[0].c_str());
  return nowSeconds() - start;
}

class AnswerWith : public kx::OpenFileDialog {
 public:
  explicit AnswerWith(std::string path) : path_(std::move(path)) {}
  kx::OpenFileAnswer ask(const QString&) override { return {path_, fs::path(path_).filename().string()}; }
  void answer(std::string path) { path_ = std::move(path); }

 private:
  std::string path_;
};

class CountMessages : public kx::MessageBox {
 public:
  void show(const QString&) override { ++count; }
  int count = 0;
};

class IgnoreShell : public kx::ShellOpener {
 public:
  void openFolder(const std::string&) override {}
  void openDocument(const std::string&) override {}
};

// Counts opens of anything in one folder from the moment of construction.
class OpenCounter {
 public:
  explicit OpenCounter(const fs::path& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_OPEN);
  }
  ~OpenCounter() {
    if (fd_ >= 0) close(fd_);
  }
  int opens() {
    int count = 0;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) return count;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->mask & IN_OPEN) ++count;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  int fd_;
};

// One verdict on the paired rounds: each round's Kestrelix time over its
// plain time, the median judged.
bool judge(const char* what, const std::vector<double>& kestrelix, const std::vector<double>& plain,
           double target) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < kestrelix.size() && i < plain.size(); ++i)
    if (plain[i] > 0) ratios.push_back(kestrelix[i] / plain[i]);
  const double limit = kxbench::atMost(target);
  const auto r = kxbench::spreadOf(ratios);
  const auto k = kxbench::spreadOf(kestrelix), p = kxbench::spreadOf(plain);
  if (!r || !k || !p) return kxbench::verdict(false, what, "no samples", kxbench::format("<= %.3gx", limit));
  return kxbench::verdict(r->median <= limit, what,
                          kxbench::format("Kestrelix %.1f ms, plain %.1f ms; paired ratio %.2f (%.2f..%.2f, %zu rounds)",
                                          k->median * 1e3, p->median * 1e3, r->median, r->min, r->max,
                                          ratios.size()),
                          kxbench::format("<= %.3gx", limit));
}

// The frame the window drew is a 1280 x 720 frame fitted to the preview: the
// surface's size, the frame's shape, and not one flat colour.
std::string wrongFrame(const kx::PictureBox& box) {
  const QImage& image = box.drawnImage();
  if (image.isNull()) return "no frame drawn";
  if (image.width() != qRound(box.logicalWidth()) || image.height() != qRound(box.logicalHeight()))
    return kxbench::format("the frame is %dx%d on a %.1fx%.1f surface", image.width(), image.height(),
                           box.logicalWidth(), box.logicalHeight());
  const double shape = static_cast<double>(image.width()) / image.height();
  if (std::abs(shape - 1280.0 / 720.0) > 0.03) return kxbench::format("the frame is %dx%d, not 16:9", image.width(), image.height());
  int darkest = 255, lightest = 0;
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4) {
      const int gray = qGray(image.pixel(x, y));
      darkest = std::min(darkest, gray), lightest = std::max(lightest, gray);
    }
  if (lightest - darkest < 32) return "the frame is one flat colour";
  return {};
}

// The second whose band the drawn frame shows (the level nearest to the
// band's mean grey), or "" with the second when it is that one.
std::string notTheSecond(const QImage& image, int second) {
  if (image.isNull()) return "no frame drawn";
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  // The middle half of the band's height, clear of its lower edge.
  const int top = rgb.height() * kBandHeight / 720 / 4, bottom = rgb.height() * kBandHeight / 720 * 3 / 4;
  double sum = 0;
  long count = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < rgb.width(); ++x, ++count) sum += qGray(rgb.pixel(x, y));
  if (count == 0) return "the frame is too small to read its second";
  const double mean = sum / static_cast<double>(count);
  int shown = 0;
  for (int s = 1; s < kClipSeconds; ++s)
    if (std::abs(mean - kBandLevel(s)) < std::abs(mean - kBandLevel(shown))) shown = s;
  if (shown != second || std::abs(mean - kBandLevel(second)) > 5)
    return kxbench::format("the frame shows second %d (band grey %.1f), not second %d (%d)", shown, mean, second,
                           kBandLevel(second));
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  const fs::path appFolder = KX_BENCH_APP_DIR;
  const fs::path scratch = fs::path(KX_BENCH_TMP) / "select";
  fs::create_directories(scratch);
  // Named after its band, so that a clip of an older make is never reused.
  const fs::path video = scratch / "bench-seconds.mp4";
  if (!fs::exists(video) &&
      runQuietly({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", clipGraph(), "-f", "lavfi", "-i",
                  "sine=duration=" + std::to_string(kClipSeconds), "-c:v", "libx264", "-preset", "veryfast",
                  "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", video.string()}) != 0) {
    std::fprintf(stderr, "could not make %s\n", video.c_str());
    return 1;
  }
  const fs::path plainFrame = scratch / "plain.jpg";

  AnswerWith dialog(video.string());
  CountMessages messages;
  IgnoreShell shell;
  kx::Form1 form(appFolder.string(), {&dialog, &messages, &shell});
  form.Form_Load();
  form.show();
  QCoreApplication::processEvents();
  // The handlers, run directly as the window tests run them.
  const kx::Form1TestAccess drive(form);
  // The window's controls, by the names it gives them.
  auto* const Picture2 = form.findChild<kx::PictureBox*>(QStringLiteral("Picture2"));
  auto* const tslide = form.findChild<QSlider*>(QStringLiteral("tslide"));
  auto* const wslide = form.findChild<QSlider*>(QStringLiteral("wslide"));
  auto* const hslide = form.findChild<QSlider*>(QStringLiteral("hslide"));
  if (!Picture2 || !tslide || !wslide || !hslide) {
    std::fprintf(stderr, "select_bench: the window lacks a control it names\n");
    return 1;
  }

  const auto plainGrab = [&](int second) {
    return timed({"ffmpeg", "-nostdin", "-ss", std::to_string(second), "-i", video.string(), "-y",
                  "-an", "-vframes", "1", "-f", "mjpeg", plainFrame.string()});
  };

  std::vector<double> selectK, selectP, grabK, grabP;
  std::string frameFault;
  for (int round = 0; round < kRounds && frameFault.empty(); ++round) {
    double start = nowSeconds();
    drive.Command6_Click();
    selectK.push_back(nowSeconds() - start);
    if (messages.count != 0) frameFault = "a message box after Select Video";
    else if (std::string fault = wrongFrame(*Picture2); !fault.empty()) frameFault = "after Select Video: " + fault;
    else if (std::string fault = notTheSecond(Picture2->drawnImage(), 1); !fault.empty())
      frameFault = "after Select Video: " + fault;
    selectP.push_back(timed({"ffprobe", video.string()}) + plainGrab(1));

    const int second = 3 + 4 * round;
    tslide->setValue(second);
    start = nowSeconds();
    drive.tslide_Click();
    grabK.push_back(nowSeconds() - start);
    grabP.push_back(plainGrab(second));
    std::string fault = wrongFrame(*Picture2);
    if (fault.empty()) fault = notTheSecond(Picture2->drawnImage(), second);
    if (!fault.empty() && frameFault.empty())
      frameFault = kxbench::format("after a time-bar grab at %d s: ", second) + fault;
  }

  OpenCounter frameFolder(appFolder / "tempf");
  double start = nowSeconds();
  for (int i = 0; i < kSliderMoves; ++i) {
    wslide->setValue(i % 101);
    drive.wslide_Click();
    hslide->setValue(100 - i % 101);
    drive.hslide_Click();
  }
  const double perRedraw = (nowSeconds() - start) / (2.0 * kSliderMoves);
  const int slideOpens = frameFolder.opens();
  // At the largest size, the width going back and forth by one step so that
  // every redraw has something new to draw.
  hslide->setValue(hslide->maximum());
  drive.hslide_Click();
  std::vector<double> largest;
  for (int i = 0; i < kLargestRedraws; ++i) {
    wslide->setValue(wslide->maximum() - i % 2);
    const double before = nowSeconds();
    drive.wslide_Click();
    Picture2->repaint();
    largest.push_back(nowSeconds() - before);
  }
  const QSize largestSize = Picture2->drawnImage().size();
  tslide->setValue(2);
  drive.tslide_Click();
  const int grabOpens = frameFolder.opens();

  std::printf("select_bench: 1280x720 h264, %d paired rounds\n", kRounds);
  bool holds = kxbench::verdict(frameFault.empty(), "frames drawn by Select Video and the time bar",
                                frameFault.empty() ? std::string("right size, 16:9, each the frame of its second (1, 3, 7, ...)")
                                                   : frameFault,
                                "the frame of the chosen second");
  holds &= judge("Select Video to first frame", selectK, selectP, kSelectTarget);
  holds &= judge("time-bar grab", grabK, grabP, kGrabTarget);
  holds &= kxbench::verdict(slideOpens == 0, "size-slider redraw",
                            kxbench::format("%.3f ms per redraw; frame folder opened %d times", perRedraw * 1e3,
                                            slideOpens),
                            "no open of the frame folder");
  const auto redraw = kxbench::spreadOf(largest);
  holds &= kxbench::verdict(redraw && redraw->median <= kxbench::atMost(kLargestRedrawTarget),
                            "size-slider redraw at the largest preview",
                            redraw ? kxbench::format("median %.3f ms (%.3f..%.3f) over %d redraws, preview %dx%d",
                                                     redraw->median * 1e3, redraw->min * 1e3, redraw->max * 1e3,
                                                     kLargestRedraws, largestSize.width(), largestSize.height())
                                   : std::string("no samples"),
                            kxbench::format("median <= %.3g ms", kxbench::atMost(kLargestRedrawTarget) * 1e3));
  // The counter must see the opens a real grab makes, or its zero above means nothing.
  holds &= kxbench::verdict(grabOpens > 0, "(control) frame folder opens during one grab",
                            kxbench::format("%d", grabOpens), "at least 1");
  holds &= kxbench::measureLongScrub({&form, Picture2, tslide,
                                      [&](const std::string& path) {
                                        dialog.answer(path);
                                        drive.Command6_Click();
                                      }},
                                     scratch);
  return holds ? 0 : 1;
}
