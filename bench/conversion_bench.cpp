// conversion_bench: a conversion started through Kestrelix (the conversion
// host's startconv2 on its runner, with a stand-in for the window) against the
// plain ffmpeg command that does the same work, in the same run, alternating.
//
// Figures, beside their targets:
// - wall time of the Kestrelix conversion over the plain one (median of the
//   rounds; target: within 5 %);
// - Kestrelix's own processor time during its conversions (getrusage
//   RUSAGE_SELF, user + system) as a share of the tool's (RUSAGE_CHILDREN, which
//   takes in the media tool and the ffmpeg it runs once they are reaped;
//   target: under 1 %).
//
// The "plain" command is the media tool's own translation of the Kestrelix
// command line, so both sides encode with exactly the same options.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "conversion/conversion_command.h"
#include "conversion/form3.h"
#include "mediatool/ffmpeg_plan.h"
#include "mediatool/legacy_request.h"
#include "platform/command_line.h"
#include "platform/short_path.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 5;
constexpr double kWallTargetRatio = 1.05;
constexpr double kCpuTargetPercent = 1.0;
constexpr int kSeconds = 20;
constexpr const char* kSourceSize = "640x360";

double cpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double nowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs argv (PATH lookup) with all output to /dev/null and waits; its exit code.
int runQuietly(const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The window as the host sees it: fixed inputs, displays kept as numbers.
class BenchView : public kx::ConversionView {
 public:
  BenchView(std::string video, std::string title) : video_(std::move(video)), title_(std::move(title)) {}
  std::string textvid() const override { return video_; }
  std::string vidtitle() const override { return title_; }
  std::string textresw() const override { return w_; }
  std::string textresh() const override { return h_; }
  bool flvyes() const override { return false; }
  int check1() const override { return 1; }
  int check2() const override { return 1; }
  std::string duration() const override { return "00:00:" + std::to_string(kSeconds) + ".00"; }
  void setTextresw(const std::string& t) override { w_ = t; }
  void setTextresh(const std::string& t) override { h_ = t; }
  void setProgress(int value, const std::string&) override { lastPercent = value; }
  void setLabel1(const std::string&) override {}
  void setRollPicture(int) override {}
  void pumpEvents() override {}
  void showMessage(const std::string& text) override { failure = text; }
  int lastPercent = -1;
  std::string failure;  // a conversion that did not finish makes the figures worthless

 private:
  std::string video_, title_, w_ = "640", h_ = "480";
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  const fs::path app = KX_BENCH_APP_DIR;
  const fs::path scratch = fs::path(KX_BENCH_TMP) / "conversion";
  fs::create_directories(scratch / "converted_files");
  fs::create_directories(scratch / "tools" / "toolsout");
  const fs::path tool = scratch / "tools" / "toolsout" / "vv-ffmpeg.exe";
  fs::remove(tool);
  fs::create_symlink(app / "tools" / "toolsout" / "vv-ffmpeg.exe", tool);

  const std::string title = "Bench Clip.mp4";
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

  // The plain command: what the media tool itself runs for the Kestrelix line.
  kx::ConversionCommandInputs in;
  const std::string shortApp = kx::ShortPath(scratch.string());
  in.toolPath = kx::conversionToolPath(shortApp);
  in.videoname = kx::conversionInputName(kx::ShortPath(source.string()));
  in.outputfile = shortApp + "/converted_files/plain-" + title;
  in.widthText = "640";
  in.heightText = "480";
  const auto kestrelixLine = kx::buildConversionCommand(in);
  std::vector<std::string> legacyArgs = kx::splitCommandLine(*kestrelixLine);
  legacyArgs.erase(legacyArgs.begin());
  const auto plain = kx::media::planConversion(kx::media::parseLegacyArgs(legacyArgs), 1).argv;

  std::vector<double> kxWall, plainWall;
  double kxSelf = 0, kxTool = 0;
  int lastPercent = -1;
  for (int round = 0; round < kRounds; ++round) {
    {
      auto view = std::make_unique<BenchView>(source.string(), title);
      BenchView* seen = view.get();
      kx::Form3 host(std::move(view), scratch.string());
      host.Form_Load();
      const double self0 = cpuSeconds(RUSAGE_SELF), child0 = cpuSeconds(RUSAGE_CHILDREN);
      const double t0 = nowSeconds();
      host.startconv2();
      kxWall.push_back(nowSeconds() - t0);
      kxSelf += cpuSeconds(RUSAGE_SELF) - self0;
      kxTool += cpuSeconds(RUSAGE_CHILDREN) - child0;
      lastPercent = seen->lastPercent;
      if (!seen->failure.empty()) {
        std::fprintf(stderr, "conversion_bench: the conversion through Kestrelix failed: %s\n", seen->failure.c_str());
        return 1;
      }
    }
    const double t0 = nowSeconds();
    if (runQuietly(plain) != 0) {
      std::fprintf(stderr, "conversion_bench: the plain ffmpeg command failed\n");
      return 1;
    }
    plainWall.push_back(nowSeconds() - t0);
  }

  const double ratio = median(kxWall) / median(plainWall);
  const double cpuShare = kxTool > 0 ? 100.0 * kxSelf / kxTool : 100.0;
  std::printf("conversion_bench: %d s %s clip to 640x480, both switches on (wmv2, deinterlace, audio), %d rounds\n",
              kSeconds, kSourceSize, kRounds);
  std::printf("  %-34s %10s   %s\n", "", "median", "each round");
  const auto row = [](const char* name, const std::vector<double>& v) {
    std::printf("  %-34s %9.3fs  ", name, median(v));
    for (double x : v) std::printf(" %.3f", x);
    std::printf("\n");
  };
  row("wall, through Kestrelix", kxWall);
  row("wall, plain ffmpeg", plainWall);
  std::printf("  %-34s %10.3f   target <= %.2f  %s\n", "wall-time ratio", ratio, kWallTargetRatio,
              ratio <= kWallTargetRatio ? "met" : "MISSED");
  std::printf("  %-34s %9.3fs   (tool: %.3fs)\n", "Kestrelix processor time", kxSelf, kxTool);
  std::printf("  %-34s %9.3f%%   target < %.1f%%  %s\n", "Kestrelix share of tool time", cpuShare,
              kCpuTargetPercent, cpuShare < kCpuTargetPercent ? "met" : "MISSED");
  std::printf("  %-34s %10d\n", "last progress shown", lastPercent);
  return 0;
}
