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
//   frame folder is opened meanwhile (inotify); target: no open at all.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QSlider>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/form1.h"
#include "app/picture_box.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 5;
constexpr double kSelectTarget = 1.25;
constexpr double kGrabTarget = 1.15;
constexpr int kSliderMoves = 200;

double nowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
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

double timed(const std::vector<std::string>& args) {
  const double start = nowSeconds();
  if (runQuietly(args) != 0) std::fprintf(stderr, "failed: %s\n", args[0].c_str());
  return nowSeconds() - start;
}

class AnswerWith : public kx::OpenFileDialog {
 public:
  explicit AnswerWith(QString path) : path_(std::move(path)) {}
  kx::OpenFileAnswer ask(const QString&) override { return {path_, QStringLiteral("bench.mp4")}; }

 private:
  QString path_;
};

class CountMessages : public kx::MessageBox {
 public:
  void show(const QString&) override { ++count; }
  int count = 0;
};

class IgnoreShell : public kx::ShellOpener {
 public:
  void openFolder(const QString&) override {}
  void openDocument(const QString&) override {}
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

void row(const char* what, double kestrelix, double plain, double target) {
  const double ratio = kestrelix / plain;
  std::printf("%-34s %9.1f ms %9.1f ms %7.2f   <= %.2f   %s\n", what, kestrelix * 1e3, plain * 1e3,
              ratio, target, ratio <= target ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  const fs::path appFolder = KX_BENCH_APP_DIR;
  const fs::path scratch = fs::path(KX_BENCH_TMP) / "select";
  fs::create_directories(scratch);
  const fs::path video = scratch / "bench.mp4";
  if (!fs::exists(video) &&
      runQuietly({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i",
                  "testsrc2=size=1280x720:rate=25:duration=20", "-f", "lavfi", "-i",
                  "sine=duration=20", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt",
                  "yuv420p", "-c:a", "aac", "-shortest", video.string()}) != 0) {
    std::fprintf(stderr, "could not make %s\n", video.c_str());
    return 1;
  }
  const fs::path plainFrame = scratch / "plain.jpg";

  AnswerWith dialog(QString::fromStdString(video.string()));
  CountMessages messages;
  IgnoreShell shell;
  kx::Form1 form(QString::fromStdString(appFolder.string()), {&dialog, &messages, &shell});
  form.Form_Load();
  form.show();
  QCoreApplication::processEvents();

  const auto plainGrab = [&](int second) {
    return timed({"ffmpeg", "-nostdin", "-ss", std::to_string(second), "-i", video.string(), "-y",
                  "-an", "-vframes", "1", "-f", "mjpeg", plainFrame.string()});
  };

  std::vector<double> selectK, selectP, grabK, grabP;
  for (int round = 0; round < kRounds; ++round) {
    double start = nowSeconds();
    form.Command6_Click();
    selectK.push_back(nowSeconds() - start);
    if (form.Picture2->drawnImage().isNull() || messages.count != 0) {
      std::fprintf(stderr, "the window drew no frame\n");
      return 1;
    }
    selectP.push_back(timed({"ffprobe", video.string()}) + plainGrab(1));

    const int second = 3 + 4 * round;
    form.tslide->setValue(second);
    start = nowSeconds();
    form.tslide_Click();
    grabK.push_back(nowSeconds() - start);
    grabP.push_back(plainGrab(second));
  }

  OpenCounter frameFolder(appFolder / "tempf");
  double start = nowSeconds();
  for (int i = 0; i < kSliderMoves; ++i) {
    form.wslide->setValue(i % 101);
    form.wslide_Click();
    form.hslide->setValue(100 - i % 101);
    form.hslide_Click();
  }
  const double perRedraw = (nowSeconds() - start) / (2.0 * kSliderMoves);
  const int slideOpens = frameFolder.opens();
  form.tslide->setValue(2);
  form.tslide_Click();
  const int grabOpens = frameFolder.opens();

  std::printf("select_bench: 1280x720 h264, %d rounds, medians\n", kRounds);
  std::printf("%-34s %12s %12s %7s   %s\n", "", "Kestrelix", "plain", "ratio", "target");
  row("Select Video to first frame", median(selectK), median(selectP), kSelectTarget);
  row("time-bar grab", median(grabK), median(grabP), kGrabTarget);
  std::printf("%-34s %9.3f ms per redraw; frame folder opened %d times (target 0: %s)\n",
              "size-slider redraw", perRedraw * 1e3, slideOpens, slideOpens == 0 ? "met" : "MISSED");
  std::printf("%-34s frame folder opened %d times during one time-bar grab\n", "(control)", grabOpens);
  return 0;
}
