// SPDX-License-Identifier: GPL-3.0-or-later
// Resize on the window after a real selection: a size the conversion cannot
// use is named before anything runs, every conversion starts its bar at 0%,
// and a clip shorter than one second converts like any other.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>

#include "conversion/form3.h"
#include "process/console_capture.h"
#include "road_support.h"
#include "test_support.h"
#include "form3_test_access.h"

namespace {

using kxtest::ui;
using kxtest::drive;
using roadtest::RoadWindow;
namespace fs = std::filesystem;

// Each test builds its own RoadWindow over a fresh application folder; the fixture only checks
// that the media tool is built and offers helpers to swap the conversion tool and read back
// results.
class RoadResizeTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(roadtest::mediaToolBuilt()) << "the build lays the media tool out in " << kxtest::appDir();
  }
  // The shared folder for generated videos lies under the directory named by KX_TEST_TMP.
  static fs::path videos() { return fs::path(std::getenv("KX_TEST_TMP")) / "videos"; }
  // Replaces the conversion tool (it is also the grab tool) with a script
  // that notes each start in `log` and then runs `body`.
  static void standInConversionTool(RoadWindow& w, const fs::path& log, const std::string& body) {
    const fs::path tool = kxtest::toolPath(w.appFolder(), kxtest::Tool::Grab);
    fs::remove(tool);
    std::ofstream(tool) << "#!/bin/sh\necho \"$*\" >> '" << log.string() << "'\n" << body;
    fs::permissions(tool, fs::perms::owner_all);
  }
  // Converting to std::string lets EXPECT_EQ print the recorded messages readably when a row
  // fails.
  static std::vector<std::string> texts(const std::vector<QString>& messages) {
    std::vector<std::string> out;
    for (const QString& m : messages) out.push_back(m.toStdString());
    return out;
  }
  static std::size_t linesIn(const fs::path& file) {
    std::ifstream in(file);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }
};

TEST_F(RoadResizeTest, SizeTheConversionCannotUseIsNamedAndNothingRuns) {
  const std::string width = "The width must be a whole number of pixels from 2 to 32767.";
  const std::string height = "The height must be a whole number of pixels from 2 to 32767.";
  const struct {
    const char* name;
    const char* width;
    const char* height;
    const std::string* message;
  } rows[] = {
      {"empty width", "", "120", &width},
      {"width not a number", "16o", "120", &width},
      {"width of 1 would be made even to 0", "1", "120", &width},
      {"negative width", "-160", "120", &width},
      {"width beyond 16 bits", "40000", "120", &width},
      {"empty height", "160", "", &height},
      {"height not a number", "160", "1 20", &height},
      {"zero height", "160", "0", &height},
      {"both refused: the width is named first", "", "", &width},
  };
  // A real 2 s video is selected first, so txturl is filled and any refusal below comes from the
  // size fields alone.
  RoadWindow w("resize_refused");
  w.select(roadtest::testsrcVideo(videos() / "small.mp4", 160, 120, 2));
  ASSERT_FALSE(ui(w).txturl->text().isEmpty());
  const fs::path log = w.appFolder() / "conversions.log";
  // Installed only after the selection: the same tool grabbed the first frame, and installing it
  // earlier would have written grab lines to the log that the no-start check reads.
  standInConversionTool(w, log, "exit 0\n");
  auto& messages = w.fixture().messages.messages;
  for (const auto& row : rows) {
    // Cleared per row so each row is judged only on the one message its own click produced.
    messages.clear();
    ui(w).textresw->setText(QString::fromLatin1(row.width));
    ui(w).textresh->setText(QString::fromLatin1(row.height));
    drive(w).Command9_Click();
    EXPECT_EQ(texts(messages), std::vector<std::string>{*row.message}) << row.name;
    EXPECT_FALSE(fs::exists(log)) << row.name << ": the conversion tool was started";
    EXPECT_EQ(drive(w).conversionHost(), nullptr) << row.name;
    EXPECT_EQ(ui(w).textresw->text().toStdString(), row.width) << row.name << ": the fields stay";
    EXPECT_EQ(ui(w).pb2->format().toStdString(), "0 %") << row.name << ": the bar is untouched";
  }
  // Across all nine refused rows, not one output file was written.
  EXPECT_TRUE(fs::is_empty(w.appFolder() / "converted_files"));

  // The same window with a usable size does start the tool.
  messages.clear();
  ui(w).textresw->setText(QStringLiteral("96"));
  ui(w).textresh->setText(QStringLiteral("72"));
  drive(w).Command9_Click();
  EXPECT_EQ(linesIn(log), 1u);
}

// The first conversion runs with the real tool and must reach 100%, so a bar left over from it
// would show if the second run did not reset it.
TEST_F(RoadResizeTest, EveryConversionStartsItsBarAtZero) {
  RoadWindow w("resize_second_run");
  w.select(roadtest::testsrcVideo(videos() / "small.mp4", 160, 120, 2));
  drive(w).Command9_Click();
  ASSERT_EQ(ui(w).pb2->format(), QStringLiteral("100%")) << "the first conversion did not end";
  ASSERT_EQ(ui(w).Label1->text(), QStringLiteral("Progress: 100%"));

  // The second conversion's tool stays silent for a while: the bar shows what
  // the start of the run gave it.
  const fs::path log = w.appFolder() / "conversions.log";
  standInConversionTool(w, log, "sleep 1\nexit 0\n");
  std::string barWhileRunning, labelWhileRunning;
  QTimer watch;
  // Polls every 5 ms and samples the bar only once the second conversion's runner has a process id
  // and the script has logged its start, then stops so later updates are not recorded.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    kx::Form3* host = drive(w).conversionHost();
    if (!host) return;
    const auto& runner = kx::Form3TestAccess(*host).conApp2();
    if (!runner || runner->ProcessID() == 0 || !fs::exists(log)) return;
    barWhileRunning = ui(w).pb2->format().toStdString();
    labelWhileRunning = ui(w).Label1->text().toStdString();
    watch.stop();
  });
  watch.start(5);
  drive(w).Command9_Click();
  // "0%" is what a started run sets; the untouched bar of the refused-size test reads "0 %", with
  // a blank.
  EXPECT_EQ(barWhileRunning, "0%");
  EXPECT_EQ(labelWhileRunning, "Progress: 0%");
  EXPECT_EQ(linesIn(log), 1u);
}

TEST_F(RoadResizeTest, ClipShorterThanOneSecondConverts) {
  // A 0.5 s, 25 fps test pattern, so the clip's whole length is under one second.
  const fs::path clip = kxtest::makeVideo(
      videos() / "Half Second.mp4", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=0.5",
                                     "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
  RoadWindow w("resize_short_clip");
  w.select(clip);
  ASSERT_FALSE(ui(w).txturl->text().isEmpty());
  ui(w).textresw->setText(QStringLiteral("96"));
  ui(w).textresh->setText(QStringLiteral("72"));
  drive(w).Command9_Click();
  EXPECT_EQ(texts(w.fixture().messages.messages), std::vector<std::string>{});
  // The written name is "resized-", the source file name with its blank kept, then ".avi".
  const fs::path out = w.appFolder() / "converted_files" / "resized-Half Second.mp4.avi";
  // Both the probed size and a clean decode must hold, so a file that only has the right header
  // does not pass.
  EXPECT_EQ(kxtest::probeVideoSize(out), std::make_pair(96, 72));
  EXPECT_TRUE(kxtest::decodesCleanly(out));
}

// A cancelled dialog keeps the previous selection's name: every option set
// writes resized-<that name>, never "resized-" or "resized-.avi".
TEST_F(RoadResizeTest, ResizeAfterACancelledDialogWritesThePreviousVideosName) {
  const fs::path video = roadtest::testsrcVideo(videos() / "Kept Name.mp4", 160, 120, 1);
  const struct {
    char set;
    bool check1, check2;
    const char* written;
  } rows[] = {
      {'A', false, false, "resized-Kept Name.mp4"},
      {'B', false, true, "resized-Kept Name.mp4"},
      {'C', true, true, "resized-Kept Name.mp4.avi"},
      {'D', true, false, "resized-Kept Name.mp4"},
  };
  // Each option set gets its own window and folder, so converted_files lists exactly the one file
  // that set wrote.
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string("set ") + row.set);
    RoadWindow w(std::string("resize_after_cancel_") + row.set);
    w.select(video);
    w.selectCancelled();
    // Per the table, only with both boxes checked does the written name gain ".avi"; the other
    // three sets write the bare resized name.
    ui(w).Check1->setChecked(row.check1);
    ui(w).Check2->setChecked(row.check2);
    ui(w).textresw->setText(QStringLiteral("96"));
    ui(w).textresh->setText(QStringLiteral("72"));
    drive(w).Command9_Click();
    EXPECT_EQ(texts(w.fixture().messages.messages), std::vector<std::string>{});
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(w.appFolder() / "converted_files"))
      written.push_back(entry.path().filename().string());
    EXPECT_EQ(written, std::vector<std::string>{row.written});
    EXPECT_EQ(kxtest::probeVideoSize(w.appFolder() / "converted_files" / row.written), std::make_pair(96, 72));
  }
}

}  // namespace
