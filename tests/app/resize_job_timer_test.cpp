// SPDX-License-Identifier: GPL-3.0-or-later
// A conversion job polled by the window's own spare timer, Timer1, in the
// window's event loop.

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "job_timer.h"
#include "job/avc.h"
#include "test_support.h"
#include "window_fixture.h"

namespace {

using kxtest::ui;

namespace fs = std::filesystem;

// Timer1 is lent through Timer1PollTimer, so the job's progress shows in the timer itself: running
// at 300 ms while the job converts, stopped once Complete has run.
TEST(JobOnTimer1, Timer1PollsTheJobUntilCompleteThenStops) {
  const fs::path app = kxtest::makeAppFolder("app");
  kxtest::WindowFixture window(app);
  QTimer& timer1 = *ui(window).Timer1;
  ASSERT_FALSE(timer1.isActive());

  const fs::path source =
      kxtest::makeSimpleMp4(fs::path(std::getenv("KX_TEST_TMP")) / "Job Clip.mp4", 160, 120, 2);
  const fs::path out = fs::path(std::getenv("KX_TEST_TMP")) / "Job Out.avi";
  fs::remove(out);

  // Declared before the job, so it is destroyed after it and outlives every use the job makes of
  // it.
  kx::Timer1PollTimer lent(timer1);
  auto job = std::make_unique<kx::AVC>(lent, app.string());
  int converting = 0;
  int complete = 0;
  bool activeWhileConverting = true;
  QEventLoop loop;
  job->Converting = [&] {
    ++converting;
    // Stays true only if Timer1 was active at every Converting call.
    activeWhileConverting = activeWhileConverting && timer1.isActive();
  };
  job->Complete = [&] {
    ++complete;
    loop.quit();
  };
  QTimer bound;  // should the job never complete
  bound.setSingleShot(true);
  // exit(1) makes loop.exec() return 1, so a job that never completes fails the assertion below
  // instead of hanging the test.
  QObject::connect(&bound, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
  bound.start(120000);

  job->SourceFile(source.string());
  job->DestFile(out.string());
  job->VideoSize("80x60");
  job->ConvertMedia(true);
  EXPECT_EQ(timer1.interval(), 300);
  EXPECT_TRUE(timer1.isActive());

  ASSERT_EQ(loop.exec(), 0);
  EXPECT_GE(converting, 1);
  EXPECT_TRUE(activeWhileConverting);
  EXPECT_EQ(complete, 1);
  EXPECT_FALSE(timer1.isActive());
  EXPECT_EQ(kxtest::probeVideoSize(out), std::make_pair(80, 60));

  // A job gone while its timer still ticks leaves the ticks harmless.
  job.reset();
  // Ticks every millisecond for about 20 ms with no job left; the test only needs these ticks to
  // pass without a crash.
  timer1.start(1);
  QEventLoop pause;
  QTimer::singleShot(20, &pause, &QEventLoop::quit);
  pause.exec();
  timer1.stop();
}

}  // namespace
