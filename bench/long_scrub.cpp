// SPDX-License-Identifier: GPL-3.0-or-later
#include "long_scrub.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/md5.h>
}

#include <QCoreApplication>
#include <QEvent>
#include <QSlider>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "app/form1.h"
#include "app/picture_box.h"
#include "form1_test_access.h"
#include "measure.h"
#include "mediatool/video_frames.h"
#include "verdict.h"

namespace kxbench {
namespace {

namespace fs = std::filesystem;

// Twenty random seconds are clicked in each container; the limits below are in seconds, except the
// grab server's memory, which is in kB (120 MB).
constexpr int kSeconds = 20;
constexpr double kFirstMedian = 0.060, kFirstWorst = 0.200;
constexpr double kExactMedian = 0.450, kExactWorst = 1.000;
constexpr double kStepMedian = 0.150;
constexpr long kServerMemoryKb = 120 * 1024;

// Unset, non-numeric, zero and negative values all give the fallback, since atoi yields 0 for text
// it cannot read.
int fromEnvironment(const char* name, int fallback) {
  const char* text = std::getenv(name);
  const int value = text ? std::atoi(text) : 0;
  return value > 0 ? value : fallback;
}

// Every paint of the preview, with its time.
class PaintLog : public QObject {
 public:
  // The log listens on the preview itself and returns false, so every paint still reaches the
  // widget; times are nowSeconds() readings, comparable with the click's start.
  explicit PaintLog(QObject* watched) { watched->installEventFilter(this); }
  std::vector<double> times;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) times.push_back(nowSeconds());
    return false;
  }
};

// The 16-byte digest becomes 32 lowercase hex characters, the form FFmpeg's framemd5 output uses,
// so the two hashes compare as strings.
std::string md5Of(const std::string& bytes) {
  std::uint8_t sum[16];
  av_md5_sum(sum, reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
  std::string hex;
  for (const std::uint8_t b : sum) hex += format("%02x", b);
  return hex;
}

// FFmpeg's own exact frame at `second`: the hash of its raw picture.
std::string ffmpegFrameMd5(const fs::path& video, int second) {
  // A framemd5 line ends in ", <hash>", so the text after the last comma plus its following space
  // is the hash; "none" when FFmpeg wrote no frame line.
  const fs::path out = video.string() + ".framemd5";
  runQuietly({"ffmpeg", "-nostdin", "-v", "error", "-y", "-ss", std::to_string(second), "-i", video.string(), "-map",
              "0:v:0", "-frames:v", "1", "-f", "framemd5", out.string()});
  std::ifstream in(out);
  std::string line, last;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#') last = line;
  fs::remove(out);
  const std::size_t comma = last.rfind(',');
  return comma == std::string::npos ? std::string("none") : last.substr(comma + 2);
}

std::string kestrelixFrameMd5(kx::media::VideoFrames& video, int second) {
  // PastEnd::LastFrame is passed so a second near the end still gives a picture; no frame gives
  // "none".
  const auto frame = video.exactFrame(second, kx::media::PastEnd::LastFrame);
  return frame ? md5Of(kx::media::rawPicture(*frame)) : std::string("none");
}

long peakResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  // VmHWM is the process's peak resident size; atol skips the spaces after the label and stops at
  // " kB". Gives -1 when the status file or line is missing, as for a process that has ended.
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

void readThrough(const fs::path& file) {  // into the page cache
  std::ifstream in(file, std::ios::binary);
  std::vector<char> buffer(1 << 20);
  // The loop also takes a last short chunk (gcount > 0) before stopping, so the whole file is read
  // once and later clicks time decoding rather than the disk.
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
  }
}

bool makeLongFiles(const fs::path& folder, int minutes, int pieceSeconds) {
  const fs::path piece = folder / "piece.mp4";
  const std::string source = format("testsrc2=size=1920x1080:rate=30:duration=%d,noise=alls=6:allf=t", pieceSeconds);
  // Keyframes every 300 frames, which is 10 s at 30 fps, with scene-cut keyframes off, so seeks
  // must decode up to 10 s from the previous keyframe; the noise keeps frames from compressing to
  // nothing.
  if (runQuietly({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", source, "-c:v", "libx264", "-preset", "veryfast",
                  "-crf", "23", "-g", "300", "-keyint_min", "300", "-sc_threshold", "0", "-pix_fmt", "yuv420p",
                  piece.string()}) != 0)
    return false;
  std::ofstream list(folder / "pieces.txt");
  // The piece is listed minutes*60/pieceSeconds times, at least once; 120 min of 120 s pieces
  // gives 60 entries, joined by stream copy.
  for (int i = 0; i < std::max(1, minutes * 60 / pieceSeconds); ++i) list << "file 'piece.mp4'\n";
  list.close();
  const fs::path mp4 = folder / "long.mp4";
  if (runQuietly({"ffmpeg", "-nostdin", "-y", "-f", "concat", "-safe", "0", "-i", (folder / "pieces.txt").string(),
                  "-c", "copy", mp4.string()}) != 0)
    return false;
  fs::remove(piece);
  for (const char* ext : {"mkv", "ts"})
    if (runQuietly({"ffmpeg", "-nostdin", "-y", "-i", mp4.string(), "-c", "copy",
                    (folder / ("long." + std::string(ext))).string()}) != 0)
      return false;
  return true;
}

struct Samples {
  std::vector<double> first, exact, step, plain;
  // plainRight is only reported; the verdict counts right and checked.
  int right = 0, plainRight = 0, checked = 0;
};

bool judgeSpread(const std::string& name, const std::vector<double>& kestrelix, const std::vector<double>& plain,
                 double median, double worst) {
  const auto k = spreadOf(kestrelix), p = spreadOf(plain);
  if (!k || !p) return verdict(false, name.c_str(), "no samples", "");
  // A worst of 0 or less means only the median is judged, as for the +1 s step.
  const bool holds = k->median <= atMost(median) && (worst <= 0 || k->max <= atMost(worst));
  return verdict(holds, name.c_str(),
                 format("Kestrelix median %.0f ms, worst %.0f ms; plain ffmpeg one-shot median %.0f ms, worst %.0f ms "
                        "(%zu seconds)",
                        k->median * 1e3, k->max * 1e3, p->median * 1e3, p->max * 1e3, kestrelix.size()),
                 worst > 0 ? format("median <= %.0f ms, worst <= %.0f ms", atMost(median) * 1e3, atMost(worst) * 1e3)
                           : format("median <= %.0f ms", atMost(median) * 1e3));
}

}  // namespace

bool measureLongScrub(const ScrubWindow& window, const fs::path& scratch) {
  const int minutes = fromEnvironment("KX_BENCH_LONG_MINUTES", 120);
  const int pieceSeconds = fromEnvironment("KX_BENCH_PIECE_SECONDS", 120);
  const fs::path folder = scratch / "long";
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::printf("long scrub: %d min of 1920x1080 30 fps H.264 (B-frames, keyframe every 10 s), made of %d s pieces\n",
              minutes, pieceSeconds);
  bool holds = true;
  if (!makeLongFiles(folder, minutes, pieceSeconds)) {
    verdict(false, "grab server peak memory", "the long files could not be made", "");
    fs::remove_all(folder);
    return false;
  }
  // The length is rounded down to whole pieces (60 min of 40 s pieces gives 3580 s), and at least
  // 3 so the range below is not empty.
  const int duration = std::max(3, minutes * 60 / pieceSeconds * pieceSeconds);
  // A fixed seed draws the same seconds on every run; the upper bound of duration-3 leaves room
  // for the +1 s step inside the clip.
  std::mt19937 random(20261212);
  std::uniform_int_distribution<int> anySecond(1, duration - 3);
  std::vector<int> seconds;
  for (int i = 0; i < kSeconds; ++i) seconds.push_back(anySecond(random));

  const kx::Form1TestAccess drive(*window.form);
  PaintLog paints(window.preview);
  const fs::path plainFrame = folder / "plain.jpg";
  const fs::path mp4 = folder / "long.mp4";
  long serverKb = -1;
  for (const auto& [label, ext] : {std::pair{"MP4", "mp4"}, {"MKV", "mkv"}, {"TS", "ts"}}) {
    const fs::path video = folder / ("long." + std::string(ext));
    // Each container is read into the page cache before it is selected, as the MP4 is for its
    // reference hashes.
    readThrough(video);
    window.select(video.string());
    std::string error;
    const auto frames = kx::media::VideoFrames::open(video.string(), error);
    Samples s;
    const auto click = [&](int second) {
      // The time bar is set before the click, and the log is cleared so only this click's paints
      // count: the first paint is the first picture and the last the exact frame, both since the
      // click began; -1 when nothing painted.
      window.timeBar->setValue(second);
      paints.times.clear();
      const double start = nowSeconds();
      drive.tslide_Click();
      QCoreApplication::processEvents();  // the exact frame's paint
      if (paints.times.empty()) return std::pair{-1.0, -1.0};
      return std::pair{paints.times.front() - start, paints.times.back() - start};
    };
    for (const int second : seconds) {
      const auto [first, exact] = click(second);
      if (first >= 0) s.first.push_back(first), s.exact.push_back(exact);
      // The step's first picture is not judged, only how soon its exact frame follows.
      const auto [stepFirst, stepExact] = click(second + 1);
      (void)stepFirst;
      if (stepExact >= 0) s.step.push_back(stepExact);
      const double start = nowSeconds();
      // One plain ffmpeg run from a cold start to a JPEG of that second serves as the comparison
      // time.
      runQuietly({"ffmpeg", "-nostdin", "-ss", std::to_string(second), "-i", video.string(), "-y", "-an", "-vframes",
                  "1", "-f", "mjpeg", plainFrame.string()});
      s.plain.push_back(nowSeconds() - start);
      // The frame FFmpeg's exact seek gives in the MP4 (it has an index): the
      // same encode's frame in each container.
      const std::string reference = ffmpegFrameMd5(mp4, second);
      // A second counts as right only when Kestrelix's own decoder opened the file and its raw
      // picture hashes the same as the MP4 reference.
      s.right += frames && kestrelixFrameMd5(*frames, second) == reference;
      s.plainRight += ffmpegFrameMd5(video, second) == reference;
      ++s.checked;
    }
    // VmHWM is the peak over the grab server's life, so the largest value over the three
    // containers is kept.
    serverKb = std::max(serverKb, peakResidentKb(drive.warmGrabberPid()));
    const std::string name = label;
    holds &= judgeSpread(name + " first picture", s.first, s.plain, kFirstMedian, kFirstWorst);
    holds &= judgeSpread(name + " exact frame", s.exact, s.plain, kExactMedian, kExactWorst);
    holds &= judgeSpread(name + " +1 s step exact frame", s.step, s.plain, kStepMedian, 0);
    // The frame check also requires that all twenty seconds were checked.
    holds &= verdict(s.right == s.checked && s.checked == kSeconds, (name + " right frame").c_str(),
                     format("Kestrelix %d/%d, plain ffmpeg -ss %d/%d", s.right, s.checked, s.plainRight, s.checked),
                     format("%d/%d raw pixels as FFmpeg's exact frame in the MP4", kSeconds, kSeconds));
  }
  // A -1 from an unreadable status file fails this check through serverKb > 0.
  holds &= verdict(serverKb > 0 && serverKb <= kServerMemoryKb, "grab server peak memory",
                   format("%.1f MB resident (VmHWM)", serverKb / 1024.0), format("<= %ld MB", kServerMemoryKb / 1024));
  fs::remove_all(folder);
  return holds;
}

}  // namespace kxbench
