// SPDX-License-Identifier: GPL-3.0-or-later
// The time bar through the warm grabber, on the window with the real media
// tool: it serves every move while the first frame stays a one-shot run, and
// a server that is dead, killed mid-request or stuck, or a video replaced on
// disk, still ends on the right frame, with no process left and the window
// answering meanwhile.

#include <signal.h>

#include <algorithm>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/picture_box.h"
#include "preview/frame_grab_command.h"
#include "road_support.h"
#include "test_support.h"
#include "tool_processes.h"

namespace {

using kxtest::drive;
using kxtest::state;
using kxtest::ui;
using roadtest::RoadWindow;
namespace fs = std::filesystem;

const QColor kRed(255, 0, 0), kGreen(0, 128, 0), kBlue(0, 0, 255), kYellow(255, 255, 0);

class RoadWarmGrabTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(roadtest::mediaToolBuilt()) << "the build lays the media tool out in " << kxtest::appDir();
    video = roadtest::colourVideo(videos() / "colours.mp4", 320, 180, {"red", "green", "blue", "yellow", "red"});
  }
  static fs::path videos() { return fs::path(std::getenv("KX_TEST_TMP")) / "videos"; }
  static void moveTimeBar(RoadWindow& w, int second) {
    ui(w).tslide->setValue(second);
    drive(w).tslide_Click();
  }
  // Pumps the window's events until `done`, for at most `limitMs`.
  static bool pumpUntil(const std::function<bool()>& done, int limitMs = 8000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(5);
    }
    return done();
  }
  static pid_t server(RoadWindow& w) { return kx::Form1TestAccess(w.form()).warmGrabberPid(); }
  // The window's server, stopped: it reads and answers nothing until killed.
  static pid_t stoppedServer(RoadWindow& w) {
    const pid_t pid = server(w);
    if (pid > 0) kill(pid, SIGSTOP);
    return pid;
  }
  fs::path video;
};

TEST_F(RoadWarmGrabTest, TheTimeBarIsServedWarmWhileTheFirstFrameStaysAOneShotRun) {
  RoadWindow w("warm_serves");
  w.select(video);
  const pid_t first = server(w);
  ASSERT_GT(first, 0) << "a server starts beside the first frame";
  // No one-shot grab could run from here on: every move is the server's.
  const fs::path tool = kx::frameGrabToolPath(w.appFolder().string());
  fs::rename(tool, tool.string() + ".away");
  for (const auto& [second, colour] : {std::pair{3, kYellow}, {4, kRed}, {2, kBlue}, {1, kGreen}}) {
    moveTimeBar(w, second);
    EXPECT_GT(roadtest::colourShare(ui(w).Picture2->drawnImage(), colour), 0.9) << "second " << second;
  }
  EXPECT_EQ(server(w), first);
  fs::rename(tool.string() + ".away", tool);
  // Another video ends it; the next one gets its own.
  w.select(roadtest::colourVideo(videos() / "other.mp4", 320, 180, {"blue", "red"}));
  EXPECT_FALSE(kxtest::isRunning(first));
  EXPECT_GT(server(w), 0);
  EXPECT_NE(server(w), first);
}

TEST_F(RoadWarmGrabTest, ADeadOrKilledServerStillEndsOnTheRightFrame) {
  RoadWindow w("warm_killed");
  w.select(video);
  const pid_t first = server(w);
  ASSERT_GT(first, 0);
  // Dead before the move: started again.
  kill(first, SIGKILL);
  moveTimeBar(w, 3);
  EXPECT_GT(roadtest::colourShare(ui(w).Picture2->drawnImage(), kYellow), 0.9);
  EXPECT_FALSE(kxtest::isRunning(first));
  // The move after that has a server again.
  moveTimeBar(w, 2);
  EXPECT_GT(roadtest::colourShare(ui(w).Picture2->drawnImage(), kBlue), 0.9);

  // Killed while the window waits for its answer (held stopped until then).
  const pid_t second = stoppedServer(w);
  ASSERT_GT(second, 0);
  ASSERT_NE(second, first);
  QTimer::singleShot(300, &w.form(), [second] { kill(second, SIGKILL); });
  QElapsedTimer clock;
  clock.start();
  moveTimeBar(w, 4);
  EXPECT_GT(roadtest::colourShare(ui(w).Picture2->drawnImage(), kRed), 0.9) << "the one-shot grab's frame";
  EXPECT_LT(clock.elapsed(), 2500) << "a dead server is seen at once, not at the deadline";
  EXPECT_FALSE(kxtest::isRunning(second));
}

TEST_F(RoadWarmGrabTest, AStuckServerIsGivenUpAtItsDeadlineAndTheWindowAnswersMeanwhile) {
  RoadWindow w("warm_stuck");
  w.select(video);
  const pid_t stuck = stoppedServer(w);
  ASSERT_GT(stuck, 0);
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(50);
  QElapsedTimer clock;
  clock.start();
  moveTimeBar(w, 2);
  ticker.stop();
  EXPECT_LT(clock.elapsed(), 8000) << "given up at its deadline";
  EXPECT_EQ(ui(w).Label5->text(), QStringLiteral("0:00.02"));
  EXPECT_GT(roadtest::colourShare(ui(w).Picture2->drawnImage(), kBlue), 0.9);
  EXPECT_GT(ticks, 20) << "the window handled its events during the wait";
  EXPECT_FALSE(kxtest::isRunning(stuck)) << "the stuck server is ended, not left behind";
  // The next move has a server again.
  moveTimeBar(w, 3);
  EXPECT_GT(roadtest::colourShare(ui(w).Picture2->drawnImage(), kYellow), 0.9);
  EXPECT_GT(server(w), 0);
  EXPECT_NE(server(w), stuck);
}

TEST_F(RoadWarmGrabTest, AStuckServerIsGivenUpWhileTheUserKeepsMovingTheTimeBar) {
  RoadWindow w("warm_stuck_moving");
  w.select(video);
  const pid_t stuck = stoppedServer(w);
  ASSERT_GT(stuck, 0);
  // A move every 200 ms, well inside the deadline, for as long as the first
  // frame is shown; each one is sent to the stuck server in turn. Only a
  // server given up while the moves go on ends their wait.
  int moves = 0;
  QTimer mover;
  QObject::connect(&mover, &QTimer::timeout, [&] {
    if (roadtest::colourShare(ui(w).Picture2->drawnImage(), kGreen) < 0.9 || ++moves > 150) return mover.stop();
    moveTimeBar(w, 3 + moves % 2);
  });
  mover.start(200);
  moveTimeBar(w, 3);
  pumpUntil([&] { return !mover.isActive(); }, 40000);
  EXPECT_LE(moves, 150) << "the wait went on as long as the moves did";
  const QImage shown = ui(w).Picture2->drawnImage();
  EXPECT_GT(std::max(roadtest::colourShare(shown, kYellow), roadtest::colourShare(shown, kRed)), 0.9)
      << "the frame of a second the bar was moved to";
  EXPECT_FALSE(kxtest::isRunning(stuck)) << "the stuck server is ended, not left behind";
}

TEST_F(RoadWarmGrabTest, AVideoReplacedOnDiskBetweenTwoMovesShowsTheNewFilesFrame) {
  const fs::path path = videos() / "replaced.mp4";
  fs::copy_file(video, path, fs::copy_options::overwrite_existing);
  RoadWindow w("warm_replaced");
  w.select(path);
  moveTimeBar(w, 2);
  ASSERT_GT(roadtest::colourShare(ui(w).Picture2->drawnImage(), kBlue), 0.9);
  const fs::path other = roadtest::colourVideo(videos() / "yellows.mp4", 320, 180,
                                               {"yellow", "yellow", "yellow", "yellow", "yellow"});
  fs::copy_file(other, videos() / "incoming.mp4", fs::copy_options::overwrite_existing);
  fs::rename(videos() / "incoming.mp4", path);
  const pid_t before = server(w);
  moveTimeBar(w, 2);
  EXPECT_GT(roadtest::colourShare(ui(w).Picture2->drawnImage(), kYellow), 0.9);
  EXPECT_EQ(server(w), before) << "the same server opened the new file";
}

TEST_F(RoadWarmGrabTest, OfTwoQuickMovesTheSecondsFrameIsShown) {
  // At real size, where the first move's run-up takes a while.
  const fs::path big = roadtest::colourVideo(videos() / "big.mp4", 1920, 1080,
                                             {"red", "green", "blue", "yellow", "red", "blue"});
  const kxtest::BusyLoops busy;
  RoadWindow w("warm_two_moves");
  w.select(big);
  QTimer::singleShot(20, &w.form(), [&w] { moveTimeBar(w, 3); });
  moveTimeBar(w, 5);
  EXPECT_EQ(ui(w).Label5->text(), QStringLiteral("0:00.03"));
  EXPECT_GT(roadtest::colourShare(ui(w).Picture2->drawnImage(), kYellow), 0.9);
  EXPECT_GT(roadtest::colourShare(ui(w).Picture3->drawnImage(), kYellow), 0.9);
}

TEST_F(RoadWarmGrabTest, DraggingShowsKeyframePicturesAndTheExactFrameWhereTheHandleRests) {
  // Keyframes at 0 s and 4 s only: a keyframe picture differs from the exact frame.
  const fs::path sparse = kxtest::makeVideo(
      videos() / "sparse.mp4",
      {"-f", "lavfi", "-i",
       "color=c=red:s=320x180:r=25:d=1[a];color=c=green:s=320x180:r=25:d=1[b];color=c=blue:s=320x180:r=25:d=1[c];"
       "color=c=yellow:s=320x180:r=25:d=1[d];color=c=red:s=320x180:r=25:d=1[e];[a][b][c][d][e]concat=n=5:v=1:a=0",
       "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "100"});
  RoadWindow w("warm_drag");
  w.select(sparse);
  ASSERT_GT(roadtest::colourShare(ui(w).Picture2->drawnImage(), kGreen), 0.9);
  QSlider* bar = ui(w).tslide;
  bar->setSliderDown(true);
  for (const int position : {2, 3}) bar->setSliderPosition(position);
  EXPECT_EQ(ui(w).Label5->text(), QStringLiteral("0:00.03")) << "the time shows at once";
  EXPECT_TRUE(pumpUntil([&] { return roadtest::colourShare(ui(w).Picture2->drawnImage(), kRed) > 0.9; }))
      << "the keyframe at 0 s while the handle is held at 3 s";
  EXPECT_FALSE(state(w).tslidech);
  bar->setSliderDown(false);
  EXPECT_TRUE(pumpUntil([&] { return roadtest::colourShare(ui(w).Picture2->drawnImage(), kYellow) > 0.9; }))
      << "the exact frame where the handle rests";
  EXPECT_GT(roadtest::colourShare(ui(w).Picture3->drawnImage(), kYellow), 0.9);
  // Held again past the keyframe at 4 s: that keyframe's picture.
  bar->setSliderDown(true);
  bar->setSliderPosition(4);
  EXPECT_TRUE(pumpUntil([&] { return roadtest::colourShare(ui(w).Picture2->drawnImage(), kRed) > 0.9; }));
  bar->setSliderDown(false);
  pumpUntil([] { return false; }, 300);
  EXPECT_GT(roadtest::colourShare(ui(w).Picture2->drawnImage(), kRed), 0.9);
  EXPECT_EQ(ui(w).Label5->text(), QStringLiteral("0:00.04"));
}

}  // namespace
