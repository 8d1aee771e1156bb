// SPDX-License-Identifier: GPL-3.0-or-later
// The warm grabber with the real media tool as its server: the same frame
// file as the one-shot grab of the same command line, a keyframe picture
// first, a newer request ending an older one, and a server that is killed,
// stopped, idle, or whose video is replaced on disk.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>

#include "media_fixtures.h"
#include "preview/frame_grab_command.h"
#include "preview/warm_grabber.h"
#include "process/command_line.h"
#include "seek_clips.h"
#include "test_support.h"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kx::WarmGrabber;
using kx::grabserve::Answer;
using kx::grabserve::Pictures;
using kx::grabserve::Stage;

// A file that cannot be opened reads as an empty string, so a missing frame file compares unequal
// rather than throwing.
std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Frame files compared by a short fingerprint, so a failure prints no JPEG.
std::string fingerprint(const std::string& bytes) {
  // The same bytes give the same size and hash. The "no frame: …" text that oneShot returns on
  // failure is fingerprinted too, so a failed grab shows up as a mismatch.
  return std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>{}(bytes));
}

// Each test gets a folder of its own and a grabber on which the test itself calls start(). That
// order lets AnIdleServerEndsByItself first swap in a grabber built with 300 in place of 60000.
class WarmGrabberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name keeps the folders of different tests apart, so no frame file is left over
    // from another test.
    folder_ = kxtest::freshDir("warm-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    grabber_ = std::make_unique<WarmGrabber>(kx::frameGrabToolPath(kxtest::appDir().string()), folder_.string(),
                                             60000);
  }

  // The window's own command line for `second` of `video`.
  std::string commandLine(int second, const fs::path& video) const {
    // The same text goes to the warm grabber and, through oneShot, to the one-shot tool, so both
    // grab from the same arguments.
    return kx::frameGrabCommand(kxtest::appDir().string(), second, video.string(), folder_.string());
  }
  // The warm server and the one-shot tool both write this path, which is why oneShot moves the
  // warm frame aside.
  fs::path frameFile() const { return kx::frameFilePath(folder_.string()); }

  // The frame file the one-shot tool writes for the same command line.
  std::string oneShot(const std::string& line) {
    // The warm frame is parked as warm.jpg, the one-shot result is read and deleted, and the warm
    // frame is put back. Putting it back matters because in
    // EXPECT_EQ(fingerprint(fileBytes(frameFile())), fingerprint(oneShot(line))) the two sides may
    // be evaluated in either order, and both orders must read the warm frame. With no warm frame
    // yet, nothing is parked or restored.
    const fs::path saved = folder_ / "warm.jpg";
    if (fs::exists(frameFile())) fs::rename(frameFile(), saved);
    std::vector<std::string> argv = kx::splitCommandLine(line);
    const auto run = kxtest::runTool(argv);
    std::string bytes = run.exitCode == 0 ? fileBytes(frameFile()) : std::string("no frame: " + run.output);
    fs::remove(frameFile());
    if (fs::exists(saved)) fs::rename(saved, frameFile());
    return bytes;
  }

  // Answers of request `id` until its last one (Exact or Abandoned).
  std::vector<Answer> answersOf(std::uint32_t id, std::chrono::milliseconds limit = 20s) {
    // Polls in 100 ms steps; a Keyframe answer is kept and the wait goes on, and any other stage
    // ends it. Answers of other ids are dropped, not kept, so with two requests in flight the
    // earlier one's answers must be read first. A grabber no longer running ends the wait early.
    // Whatever arrived by `limit` is returned, so callers check the count.
    std::vector<Answer> got;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      const auto answer = grabber_->next(100ms);
      if (!answer) {
        if (!grabber_->running()) break;
        continue;
      }
      if (answer->id != id) continue;
      got.push_back(*answer);
      if (answer->stage != Stage::Keyframe) break;
    }
    return got;
  }

  fs::path folder_;
  // Held by pointer so a test can replace the grabber with one built differently.
  std::unique_ptr<WarmGrabber> grabber_;
};

// Seconds 7, 1 and 11 come out of order, so one request seeks back after another; they lie in the
// GOPs starting at 5, 0 and 10 s.
TEST_F(WarmGrabberTest, AKeyframePictureFirstThenTheOneShotGrabsVeryFrame) {
  ASSERT_TRUE(grabber_->start());
  for (const char* container : {"seek.mp4", "seek.ts"}) {
    const fs::path clip = kxtest::seekClip(container);
    for (const int second : {7, 1, 11}) {
      const std::string line = commandLine(second, clip);
      const auto id = grabber_->request(line, Pictures::KeyframeThenExact, 80, 60);
      ASSERT_TRUE(id);
      const auto answers = answersOf(*id);
      ASSERT_EQ(answers.size(), 2u) << container << " at " << second;
      EXPECT_EQ(answers[0].stage, Stage::Keyframe);
      EXPECT_EQ(answers[1].stage, Stage::Exact);
      EXPECT_EQ(answers[1].exitCode, 0) << answers[1].messages;
      EXPECT_EQ(fingerprint(fileBytes(frameFile())), fingerprint(oneShot(line))) << container << " at " << second;
    }
  }
}

// The 16:9 picture fits the 320x240 box as 320x180, since 1920/320 = 6 and 1080/6 = 180. After
// SIGCONT only the Exact answer is left for answersOf, because next() already took the Keyframe
// one.
TEST_F(WarmGrabberTest, TheKeyframePictureFitsTheBoxAskedFor) {
  const fs::path clip = kxtest::realSizeClip();
  const kxtest::BusyLoops busy;
  ASSERT_TRUE(grabber_->start());
  const auto id = grabber_->request(commandLine(5, clip), Pictures::KeyframeThenExact, 320, 240);
  ASSERT_TRUE(id);
  const auto keyframe = grabber_->next(60s);
  // Held while the exact frame, five seconds of decoding on, is not written yet.
  ASSERT_EQ(kill(grabber_->pid(), SIGSTOP), 0);
  ASSERT_TRUE(keyframe);
  EXPECT_EQ(keyframe->stage, Stage::Keyframe);
  EXPECT_EQ(kxtest::probeVideoSize(frameFile()), std::make_pair(320, 180));
  kill(grabber_->pid(), SIGCONT);
  const auto answers = answersOf(*id, 60s);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].stage, Stage::Exact);
  EXPECT_EQ(kxtest::probeVideoSize(frameFile()), std::make_pair(1920, 1080));
}

TEST_F(WarmGrabberTest, AKeyframeOnlyRequestIsAnsweredOnceWithTheKeyframe) {
  ASSERT_TRUE(grabber_->start());
  const fs::path clip = kxtest::seekClip("seek.ts");
  // 7 s lies in the group of pictures that starts at 5 s.
  const auto id = grabber_->request(commandLine(7, clip), Pictures::KeyframeOnly, 0, 0);
  ASSERT_TRUE(id);
  // The answer is compared with the one-shot grab of second 5, where this GOP's keyframe lies; a
  // box of 0 by 0 must still give that picture.
  const auto answer = grabber_->next(20s);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->stage, Stage::Keyframe);
  EXPECT_EQ(answer->exitCode, 0);
  EXPECT_FALSE(grabber_->next(300ms)) << "nothing follows a keyframe-only answer";
  EXPECT_EQ(fingerprint(fileBytes(frameFile())), fingerprint(oneShot(commandLine(5, clip))));
}

TEST_F(WarmGrabberTest, PastTheEndTheTimeBarGetsTheLastFrameWhereTheOneShotGetsNone) {
  ASSERT_TRUE(grabber_->start());
  // Second 12 equals the clip's length, past its last frame at about 11.97 s. The warm server
  // still writes a picture of over 100 bytes, while the one-shot run fails and its text starts
  // with "no frame".
  const std::string line = commandLine(kxtest::kSeekClipSeconds, kxtest::seekClip("seek.ts"));
  const auto id = grabber_->request(line, Pictures::Exact, 0, 0);
  ASSERT_TRUE(id);
  const auto answers = answersOf(*id);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].exitCode, 0) << answers[0].messages;
  EXPECT_GT(fileBytes(frameFile()).size(), 100u);
  EXPECT_EQ(oneShot(line).rfind("no frame", 0), 0u);
}

TEST_F(WarmGrabberTest, AnythingButTheWindowsGrabIsLeftToTheOneShotTool) {
  ASSERT_TRUE(grabber_->start());
  // The appended " -s 80x60" makes the text differ from the window's own grab, so the server
  // answers Unsupported and writes no frame file.
  const auto id = grabber_->request(commandLine(1, kxtest::seekClip("seek.mp4")) + " -s 80x60", Pictures::Exact, 0, 0);
  ASSERT_TRUE(id);
  const auto answers = answersOf(*id);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].stage, Stage::Unsupported);
  EXPECT_FALSE(fs::exists(frameFile()));
}

// realSizeClip has its only keyframe at 0 s, so second 5 means decoding 150 frames of 1080p, and
// the newer request arrives 50 ms into that. The older request's answers are read first because
// answersOf drops the answers of other ids.
TEST_F(WarmGrabberTest, ANewerRequestEndsTheOlderOneBetweenPackets) {
  const fs::path clip = kxtest::realSizeClip();
  const kxtest::BusyLoops busy;
  ASSERT_TRUE(grabber_->start());
  // Open and warm first, so that the older request is surely decoding.
  const auto warm = grabber_->request(commandLine(0, clip), Pictures::Exact, 0, 0);
  ASSERT_TRUE(warm);
  ASSERT_EQ(answersOf(*warm, 60s).size(), 1u);
  // Five seconds of 1080p from the keyframe at 0 s.
  const auto older = grabber_->request(commandLine(5, clip), Pictures::Exact, 0, 0);
  std::this_thread::sleep_for(50ms);
  const std::string line = commandLine(1, clip);
  const auto newer = grabber_->request(line, Pictures::Exact, 0, 0);
  ASSERT_TRUE(older && newer);
  const auto olderAnswers = answersOf(*older, 60s);
  ASSERT_EQ(olderAnswers.size(), 1u);
  EXPECT_EQ(olderAnswers[0].stage, Stage::Abandoned);
  const auto newerAnswers = answersOf(*newer, 60s);
  ASSERT_EQ(newerAnswers.size(), 1u);
  EXPECT_EQ(newerAnswers[0].stage, Stage::Exact);
  EXPECT_EQ(fingerprint(fileBytes(frameFile())), fingerprint(oneShot(line)));
}

TEST_F(WarmGrabberTest, AServerKilledMidRequestIsSeenAsGoneAndLeavesNothing) {
  const fs::path clip = kxtest::realSizeClip();
  const kxtest::BusyLoops busy;
  ASSERT_TRUE(grabber_->start());
  // Kept before the kill so that the dead process can still be checked by number.
  const pid_t server = grabber_->pid();
  ASSERT_TRUE(grabber_->request(commandLine(5, clip), Pictures::KeyframeThenExact, 320, 180));
  std::this_thread::sleep_for(100ms);
  ASSERT_EQ(kill(server, SIGKILL), 0);
  // Drains every answer left and waits until the grabber sees its server gone, failing if that
  // takes more than 10 s.
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (grabber_->next(100ms) || grabber_->running()) ASSERT_LT(std::chrono::steady_clock::now(), end);
  EXPECT_FALSE(kxtest::isRunning(server));
  EXPECT_FALSE(grabber_->request(commandLine(1, clip), Pictures::Exact, 0, 0)) << "a dead server takes no request";
  // Nothing of the FIFO stays in the frame folder.
  for (const auto& entry : fs::directory_iterator(folder_))
    EXPECT_EQ(entry.path().filename().string().find(".kx-grab-requests"), std::string::npos) << entry.path();
}

TEST_F(WarmGrabberTest, AStoppedServerMissesItsDeadlineAndStopEndsIt) {
  const fs::path clip = kxtest::realSizeClip();
  const kxtest::BusyLoops busy;
  ASSERT_TRUE(grabber_->start());
  const pid_t server = grabber_->pid();
  // Stopped before the request, which is still accepted; a stopped process is not dead, so
  // running() stays true until stop().
  ASSERT_EQ(kill(server, SIGSTOP), 0);
  ASSERT_TRUE(grabber_->request(commandLine(3, clip), Pictures::KeyframeThenExact, 320, 180));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(grabber_->next(500ms));
  EXPECT_GE(std::chrono::steady_clock::now() - before, 500ms) << "the wait ends at its deadline, not before";
  EXPECT_TRUE(grabber_->running());
  grabber_->stop();
  EXPECT_FALSE(kxtest::isRunning(server));
  EXPECT_EQ(grabber_->pid(), 0);
}

TEST_F(WarmGrabberTest, AVideoReplacedOnDiskIsOpenedAfresh) {
  ASSERT_TRUE(grabber_->start());
  // The video sits in folder_ so that a rename within that folder can replace it.
  const fs::path video = folder_ / "video.mp4";
  fs::copy_file(kxtest::seekClip("seek.mp4"), video);
  const std::string line = commandLine(1, video);
  const auto first = grabber_->request(line, Pictures::Exact, 0, 0);
  ASSERT_TRUE(first);
  ASSERT_EQ(answersOf(*first).size(), 1u);
  const std::string before = fileBytes(frameFile());
  // Another video under the same name, as a save over it leaves it.
  const fs::path other = kxtest::makeSimpleMp4(folder_ / "other.mp4", 160, 120, 3);
  // The rename points the same name at other contents, so the one-shot comparison holds only if
  // the server reads the new file and not the one it had open.
  fs::rename(other, video);
  const auto second = grabber_->request(line, Pictures::Exact, 0, 0);
  ASSERT_TRUE(second);
  ASSERT_EQ(answersOf(*second).size(), 1u);
  EXPECT_NE(fingerprint(fileBytes(frameFile())), fingerprint(before));
  EXPECT_EQ(fingerprint(fileBytes(frameFile())), fingerprint(oneShot(line)));
}

TEST_F(WarmGrabberTest, TheLastThirtySecondsVisitedAreServedFromItsCache) {
  // A keyframe only at 0 s: a second grabbed afresh is answered with that
  // keyframe's picture first; one served from the cache only with its frame.
  const fs::path clip = kxtest::makeVideo(
      folder_ / "forty.mp4", {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=10:duration=40", "-c:v", "libx264",
                              "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "1000"});
  // 40 s at 10 frames a second is 400 frames, under the GOP of 1000, so 0 s holds the only
  // keyframe.
  ASSERT_TRUE(grabber_->start());
  // Returns the stages answered, or none if the request is refused, so a fresh grab shows
  // {Keyframe, Exact} and a cached one {Exact}.
  const auto visit = [&](int second) {
    const auto id = grabber_->request(commandLine(second, clip), Pictures::KeyframeThenExact, 80, 45);
    std::vector<Stage> stages;
    if (!id) return stages;
    for (const Answer& answer : answersOf(*id)) stages.push_back(answer.stage);
    return stages;
  };
  const std::vector<Stage> afresh{Stage::Keyframe, Stage::Exact}, cached{Stage::Exact};
  ASSERT_EQ(visit(1), afresh);
  const std::string first = fileBytes(frameFile());
  // 29 seconds after it, each visited once, in reverse so none is reached by decoding on.
  for (int second = 30; second >= 2; --second) ASSERT_EQ(visit(second), afresh) << "second " << second;
  fs::remove(frameFile());
  // After second 1 and then 30 down to 2, exactly 30 seconds have been visited, and second 1 is
  // the oldest.
  EXPECT_EQ(visit(1), cached) << "the 30th second back is still kept";
  EXPECT_EQ(fileBytes(frameFile()), first) << "the frame written again from the cache";
  // Two more seconds: the oldest kept, second 30, drops out.
  ASSERT_EQ(visit(35), afresh);
  EXPECT_EQ(visit(1), cached) << "a revisit counts as a visit";
  // The revisit made second 1 the newest, so the 30 kept are now 35, 1 and 2 to 29.
  EXPECT_EQ(visit(30), afresh) << "past the last 30 seconds visited";
}

TEST_F(WarmGrabberTest, AnIdleServerEndsByItself) {
  // No request is ever sent, so the server only idles; with 300 in place of 60000 it must be gone
  // within the 10 s polled.
  grabber_ = std::make_unique<WarmGrabber>(kx::frameGrabToolPath(kxtest::appDir().string()), folder_.string(), 300);
  ASSERT_TRUE(grabber_->start());
  const pid_t server = grabber_->pid();
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (grabber_->running() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(grabber_->running());
  EXPECT_FALSE(kxtest::isRunning(server));
}

TEST_F(WarmGrabberTest, ItRunsInAGroupOfItsOwnBelowAConversionsPriority) {
  ASSERT_TRUE(grabber_->start());
  const auto id = grabber_->request(commandLine(1, kxtest::seekClip("seek.mp4")), Pictures::Exact, 0, 0);
  ASSERT_TRUE(id);
  ASSERT_EQ(answersOf(*id).size(), 1u);
  const pid_t server = grabber_->pid();
  // A group id equal to the pid means the server leads its own process group.
  EXPECT_EQ(getpgid(server), server);
  std::ifstream stat("/proc/" + std::to_string(server) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  // Fields after the command's closing parenthesis: state is field 3, nice field 19.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::vector<std::string> values{std::istream_iterator<std::string>(fields), {}};
  ASSERT_GT(values.size(), 17u);
  // A nice value above 0 means a lower scheduling priority than the default of 0.
  EXPECT_GT(std::stol(values[16]), 0) << "nice value";
}

}  // namespace
