// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small helpers shared by the test programs: scratch folders, the built
// application folder, running a real command and generating real videos.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kxtest {

/// The built application folder (KX_APP_DIR): kestrelix and its media tool.
std::filesystem::path appDir();

/// An empty scratch folder of this test program, named `name`, created anew.
std::filesystem::path freshDir(const std::string& name);

struct CommandResult {
  int exitCode = -1;       // -1 when the program could not be started
  std::string output;      // standard output and standard error together
};

/// Starts argv[0] (found on PATH unless it holds a slash), no shell, with
/// standard input /dev/null and standard output and standard error on one pipe,
/// whose read end goes to `outFd`. Does not wait: -1 when it cannot start.
pid_t startCaptured(const std::vector<std::string>& argv, int& outFd);

/// Starts argv[0] (found on PATH unless it holds a slash), no shell, with
/// standard output and standard error written to the file `log` (made anew).
/// Does not wait: -1 when it cannot start.
pid_t startLogged(const std::vector<std::string>& argv, const std::string& log = "/dev/null");

/// True when `program` is found on PATH.
bool onPath(const std::string& program);

/// Runs argv[0] (found on PATH) with the given arguments, no shell, and waits.
CommandResult runCommand(const std::vector<std::string>& argv);

/// Generates a video with Debian's ffmpeg: `ffmpegArgs` are the arguments
/// between "ffmpeg -y -loglevel error" and the output path. The file is made
/// once per path and kept for the rest of the test program.
std::filesystem::path makeVideo(const std::filesystem::path& path,
                                const std::vector<std::string>& ffmpegArgs);

/// A small h264+aac .mp4 of `seconds` seconds at width x height.
std::filesystem::path makeSimpleMp4(const std::filesystem::path& path, int width, int height,
                                    int seconds);

/// A video at the size people have: 1920x1080 H.264 at 30 frames a second
/// with B-frames and a keyframe every 2 s, AAC sound, `seconds` long, as MP4
/// (`faststart`: its index before the frames, as a file cut short still opens).
std::filesystem::path makeRealSizeMp4(const std::filesystem::path& path, int seconds, bool faststart = false);

/// Two processes that keep both processors busy for as long as the object
/// lives, as a laptop doing other work: what depends on time is tested beside them.
class BusyLoops {
 public:
  BusyLoops();
  ~BusyLoops();
  BusyLoops(const BusyLoops&) = delete;
  BusyLoops& operator=(const BusyLoops&) = delete;

 private:
  std::vector<pid_t> loops_;
};

/// Width and height of the first video stream as ffprobe reports them
/// ({0, 0} when ffprobe finds none).
std::pair<int, int> probeVideoSize(const std::filesystem::path& path);

/// Duration in seconds as ffprobe reports it (negative when unknown).
double probeDuration(const std::filesystem::path& path);

/// Why the wait status of a real program this test ended is not a clean exit
/// (exit code 0); "" when it is. In the sanitizer build a program's report is
/// its own file (tests/CMakeLists.txt), quoted in the answer. Only a
/// LeakSanitizer whose tracer crashed at exit, without a verdict, passes.
std::string uncleanEnd(pid_t pid, int waitStatus);

/// Where the window's conversion of the video titled `title` lands in the
/// application folder `app`: converted_files/resized-<title>, with ".avi"
/// added where the switches add it.
std::filesystem::path expectedOutput(const std::filesystem::path& app, const std::string& title, bool avi);

/// The size of `file` in bytes; 0 when it does not exist (yet) or cannot be read.
std::uintmax_t sizeOf(const std::filesystem::path& file);

/// True when ffmpeg can decode the whole file without an error.
bool decodesCleanly(const std::filesystem::path& path);

/// The verdict of a test run again in a child (rerunThisTestInChild).
struct Rerun {
  /// Why the child's world could not be made here (set-up refused, or the
  /// test program could not be run in it): the one outcome that is a skip.
  /// Empty when the child ran the test.
  std::string setUpMissing;
  /// Why the child's run failed: its exit code or the signal that ended it.
  /// Empty when it passed (exit code 0) or never ran.
  std::string failure;
};

/// Runs the test now running again, alone, in a child of this test program
/// after `setUp` has made the child's world (another user, a mount namespace,
/// environment variables): the child's exit status is the verdict. Only a
/// `setUp` that returns false, or a child that cannot run the test program,
/// leaves the test unrun; a child killed by a signal, or exiting with any code
/// but 0 (a skip of its own included), has failed.
Rerun rerunThisTestInChild(const std::function<bool()>& setUp);

}  // namespace kxtest
