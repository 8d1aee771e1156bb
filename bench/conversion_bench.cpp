// SPDX-License-Identifier: GPL-3.0-or-later
// conversion_bench: a conversion started through Kestrelix (the conversion
// host's startconv2 on its runner, with a stand-in for the window) against the
// plain ffmpeg command that does the same work, in the same run, alternating.
//
// Figures, beside their targets, each the median of the rounds' paired ratios
// with their spread:
// - wall time of the Kestrelix conversion over the plain one (target: within
//   5 %), and the processor time of its tools over plain ffmpeg's, judged
//   alike;
// - Kestrelix's own processor time during its conversions (getrusage
//   RUSAGE_SELF, user + system) as a share of the tool's (RUSAGE_CHILDREN, which
//   takes in the media tool and the ffmpeg it runs once they are reaped;
//   target: under 1 %).
//
// Both sides run on one and the same processor (the bench pins itself, and its
// children inherit it): on a small virtual machine FFmpeg's threads make a
// run's time wander by up to a tenth, on one processor by a few hundredths.
// It asks nothing less of Kestrelix: its runner, the media tool and FFmpeg
// then share that one processor.
//
// Every conversion timed, on both sides, is then checked for its whole work
// (bench/output_check.sh: 640x480, the clip's length, a full decode), and the
// two sides' outputs compared: the same encoder, the same frames, a file size
// within a few percent. A faster side that did less fails, it does not win.
// The last progress Kestrelix showed must be the end of the clip.
//
// The plain command is written out as a user would type it for the same job:
// deinterlace, scale to 640x480, WMV2 at the finest quantiser that still
// compresses, MP3 stereo at 44.1 kHz, into an .avi (with both switches on,
// Kestrelix writes "<name>.avi" with exactly these streams).

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "conversion/form3.h"
#include "measure.h"
#include "verdict.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 9;  // KX_BENCH_ROUNDS overrides
constexpr double kWallTargetRatio = 1.05;
constexpr double kCpuTargetPercent = 1.0;
constexpr int kSeconds = 60;
constexpr const char* kSourceSize = "640x360";
constexpr double kSizeTolerancePercent = 3.0;
constexpr int kLastProgressAtLeast = 99;

using kxbench::cpuSeconds;
using kxbench::exitCodeOf;
using kxbench::nowSeconds;
using kxbench::runQuietly;
using kxbench::startWithOutputOn;

// Runs argv (PATH lookup) and returns its exit code with its standard output
// and standard error together.
int runCaptured(const std::vector<std::string>& args, std::string& output) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = startWithOutputOn(args, pipeFds[1]);
  close(pipeFds[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(n));
  close(pipeFds[0]);
  return exitCodeOf(pid);
}

// What bench/output_check.sh found in a conversion's output: its video
// encoder, frames and bytes; nullopt (and why on standard error) when the
// conversion did not do its whole work.
struct OutputFacts {
  std::string codec;
  long frames = 0;
  long bytes = 0;
};

std::optional<OutputFacts> checkOutput(const std::string& side, const fs::path& file) {
  std::string said;
  const int code = runCaptured({"bash", KX_BENCH_SOURCE_DIR "/bench/output_check.sh", file.string(), "640", "480",
                                std::to_string(kSeconds)},
                               said);
  OutputFacts facts;
  char codec[64] = {};
  if (code != 0 || std::sscanf(said.c_str(), "%63s %ld %ld", codec, &facts.frames, &facts.bytes) != 3) {
    std::fprintf(stderr, "conversion_bench: the %s conversion did not do its work: %s\n", side.c_str(), said.c_str());
    return std::nullopt;
  }
  facts.codec = codec;
  return facts;
}

// Keeps this process, and the children it starts from now on, on the last
// processor it may use; that processor, or nothing when the system refuses.
std::optional<int> pinToOneProcessor() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return std::nullopt;
  int chosen = -1;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) chosen = cpu;
  if (chosen < 0) return std::nullopt;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(chosen, &one);
  if (sched_setaffinity(0, sizeof one, &one) != 0) return std::nullopt;
  return chosen;
}

// The window as the host sees it: displays kept as numbers.
class BenchView : public kx::ConversionView {
 public:
  void setTextresw(const std::string&) override {}
  void setTextresh(const std::string&) override {}
  void setProgress(int value, const std::string&) override { lastPercent = value; }
  void setLabel1(const std::string&) override {}
  void setRollPicture(int) override {}
  void pumpEvents() override {}
  void showMessage(const std::string& text) override { failure = text; }
  int lastPercent = -1;
  std::string failure;  // a conversion that did not finish makes the figures worthless
};

}  // namespace

int main() {
  const std::optional<int> processor = pinToOneProcessor();
  if (!processor) {
    std::perror("conversion_bench: cannot keep to one processor");
    return 1;
  }
  const fs::path app = KX_BENCH_APP_DIR;
  const fs::path scratch = fs::path(KX_BENCH_TMP) / "conversion";
  fs::create_directories(scratch / "converted_files");
  fs::create_directories(scratch / "tools" / "toolsout");
  const fs::path tool = scratch / "tools" / "toolsout" / "vv-ffmpeg.exe";
  fs::remove(tool);
  fs::create_symlink(app / "tools" / "toolsout" / "vv-ffmpeg.exe", tool);

  // Named by its length, so a clip made for another length is never reused.
  const std::string title = "Bench Clip " + std::to_string(kSeconds) + " s.mp4";
  const fs::path source = scratch / title;
  if (!fs::exists(source)) {
    const std::string secs = std::to_string(kSeconds);
    const int made = runQuietly({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i",
                                 std::string("testsrc2=size=") + kSourceSize + ":rate=25:duration=" + secs,
                                 "-f", "lavfi", "-i", "sine=frequency=440:duration=" + secs, "-c:v",
                                 "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
                                 "-shortest", source.string()});
    if (made != 0) {
      std::fprintf(stderr, "conversion_bench: could not generate the source video\n");
      return 1;
    }
  }

  const std::string plainOutput = (scratch / "converted_files" / ("plain-" + title + ".avi")).string();
  const std::vector<std::string> plain = {
      "ffmpeg", "-nostdin", "-y", "-i", source.string(), "-c:v", "wmv2", "-vf",
      "yadif=deint=interlaced,scale=640:480,setsar=1", "-q:v", "2", "-c:a", "libmp3lame", "-ar", "44100",
      "-ac", "2", plainOutput};
  const int rounds = std::getenv("KX_BENCH_ROUNDS") ? std::max(1, std::atoi(std::getenv("KX_BENCH_ROUNDS"))) : kRounds;

  // Both switches on (set C), the size the plain command scales to.
  kx::ConversionRequest request;
  request.video = source.string();
  request.title = title;
  request.durationSeconds = kSeconds;
  request.settings.size = {"640", "480"};

  const fs::path kxOutput = scratch / "converted_files" / ("resized-" + title + ".avi");
  std::vector<double> kxWall, plainWall, wallRatios, cpuRatios, shares;
  int lastPercent = -1;
  std::optional<OutputFacts> kxFacts, plainFacts;
  // Each round runs each side twice, one in the middle and the other at the
  // ends (alternating which), so that a machine that slows down or speeds up
  // within a round weighs on both sides alike.
  for (int round = 0; round < rounds; ++round) {
    double kWall = 0, kSelf = 0, kTool = 0, pWall = 0, pTool = 0;
    const auto throughKestrelix = [&]() -> bool {
      fs::remove(kxOutput);
      auto view = std::make_unique<BenchView>();
      BenchView* seen = view.get();
      kx::Form3 host(std::move(view), scratch.string());
      host.Form_Load();
      const double self0 = cpuSeconds(RUSAGE_SELF), child0 = cpuSeconds(RUSAGE_CHILDREN);
      const double t0 = nowSeconds();
      host.startconv2(request);
      kWall += nowSeconds() - t0;
      kSelf += cpuSeconds(RUSAGE_SELF) - self0;
      kTool += cpuSeconds(RUSAGE_CHILDREN) - child0;
      lastPercent = seen->lastPercent;
      if (!seen->failure.empty()) {
        std::fprintf(stderr, "conversion_bench: the conversion through Kestrelix failed: %s\n", seen->failure.c_str());
        return false;
      }
      if (lastPercent < kLastProgressAtLeast) {
        std::fprintf(stderr, "conversion_bench: Kestrelix's progress stopped at %d %%\n", lastPercent);
        return false;
      }
      kxFacts = checkOutput("Kestrelix", kxOutput);
      return kxFacts.has_value();
    };
    const auto plainSide = [&]() -> bool {
      fs::remove(plainOutput);
      const double child0 = cpuSeconds(RUSAGE_CHILDREN);
      const double t0 = nowSeconds();
      const int code = runQuietly(plain);
      pWall += nowSeconds() - t0;
      pTool += cpuSeconds(RUSAGE_CHILDREN) - child0;
      if (code != 0) {
        std::fprintf(stderr, "conversion_bench: the plain ffmpeg command failed (exit code %d)\n", code);
        return false;
      }
      plainFacts = checkOutput("plain", plainOutput);
      return plainFacts.has_value();
    };
    const bool ok = round % 2 == 0
                        ? throughKestrelix() && plainSide() && plainSide() && throughKestrelix()
                        : plainSide() && throughKestrelix() && throughKestrelix() && plainSide();
    if (!ok || pWall <= 0 || pTool <= 0 || kTool <= 0) {
      kxbench::verdict(false, "conversion runs", kxbench::format("round %d failed", round + 1), "every round converts");
      return 1;
    }
    std::printf("  round %d: Kestrelix 2 x %.3f s (tools %.3f s, itself %.4f s), plain 2 x %.3f s (%.3f s)\n",
                round + 1, kWall / 2, kTool, kSelf, pWall / 2, pTool);
    kxWall.push_back(kWall / 2), plainWall.push_back(pWall / 2);
    wallRatios.push_back(kWall / pWall), cpuRatios.push_back(kTool / pTool), shares.push_back(100.0 * kSelf / kTool);
  }

  std::printf(
      "conversion_bench: %d s %s clip to 640x480, both switches on (wmv2, deinterlace, audio), %d rounds, "
      "processor %d\n",
      kSeconds, kSourceSize, rounds, *processor);
  const auto w = kxbench::spreadOf(wallRatios), c = kxbench::spreadOf(cpuRatios), sh = kxbench::spreadOf(shares);
  const auto kw = kxbench::spreadOf(kxWall), pw = kxbench::spreadOf(plainWall);
  const double ratioLimit = kxbench::atMost(kWallTargetRatio), shareLimit = kxbench::atMost(kCpuTargetPercent);
  // Every round's outputs passed checkOutput; the last pair stands for the
  // encoder settings, which do not change between rounds.
  const double sizeRatio = static_cast<double>(kxFacts->bytes) / static_cast<double>(plainFacts->bytes);
  bool holds = kxbench::verdict(
      kxFacts->codec == plainFacts->codec && kxFacts->frames == plainFacts->frames &&
          std::abs(sizeRatio - 1) * 100 <= kSizeTolerancePercent,
      "conversion work, both sides",
      kxbench::format("Kestrelix %s, %ld frames, %ld bytes; plain %s, %ld frames, %ld bytes; %d s at 640x480, "
                      "decoded whole, each conversion",
                      kxFacts->codec.c_str(), kxFacts->frames, kxFacts->bytes, plainFacts->codec.c_str(),
                      plainFacts->frames, plainFacts->bytes, kSeconds),
      kxbench::format("same encoder and frames, size within %.0f %%", kSizeTolerancePercent));
  holds &= kxbench::verdict(lastPercent >= kLastProgressAtLeast, "last progress shown",
                            kxbench::format("%d %% at the end of each conversion", lastPercent),
                            kxbench::format(">= %d %%", kLastProgressAtLeast));
  holds &= kxbench::verdict(w->median <= ratioLimit, "conversion wall time",
                                kxbench::format("Kestrelix %.3f s, plain ffmpeg %.3f s; paired ratio %.3f (%.3f..%.3f)",
                                                kw->median, pw->median, w->median, w->min, w->max),
                                kxbench::format("<= %.3gx plain", ratioLimit));
  holds &= kxbench::verdict(c->median <= ratioLimit, "conversion processor time of the tools",
                            kxbench::format("paired ratio %.3f (%.3f..%.3f)", c->median, c->min, c->max),
                            kxbench::format("<= %.3gx plain", ratioLimit));
  holds &= kxbench::verdict(sh->median < shareLimit, "Kestrelix share of tool processor time",
                            kxbench::format("%.3f %% (%.3f..%.3f)", sh->median, sh->min, sh->max),
                            kxbench::format("< %.3g %%", shareLimit));
  return holds ? 0 : 1;
}
