// SPDX-License-Identifier: GPL-3.0-or-later
#include "media_fixtures.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "common/number_text.h"
#include <map>
#include <sstream>
#include <stdexcept>

#include "common/tool_paths.h"
#include "test_support.h"

extern char** environ;

namespace kxtest {
namespace fs = std::filesystem;
namespace {

using Args = std::vector<std::string>;

// Built by freshDir on the first call only and then reused, so every sample of one test program is
// made in, and later found in, the same folder.
const fs::path& samplesDir() {
  static const fs::path dir = freshDir("samples");
  return dir;
}

// The ffmpeg input options for a two-second testsrc2 picture source, e.g. lavfi(160, 120) gives
// the source "testsrc2=size=160x120:rate=25:duration=2".
Args lavfi(int width, int height, const std::string& rate = "25") {
  return {"-f", "lavfi", "-i",
          "testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) + ":rate=" + rate + ":duration=2"};
}

// A two-second tone, as long as the picture sources, for the recipes that carry sound.
Args sine() { return {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2"}; }

// Joins argument lists in the order given; the order matters because ffmpeg applies options to the
// input or output that follows them.
Args join(std::initializer_list<Args> parts) {
  Args all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// How each sample is made: ffmpeg arguments before the output path.
Args recipe(const std::string& name) {
  // The H.264 video options shared by the MP4, MKV, MOV and other H.264 recipes.
  const Args h264{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
  if (name == "clip.mp4") return join({lavfi(160, 120), sine(), h264, {"-c:a", "aac", "-shortest"}});
  if (name == "clip.mkv") return join({lavfi(160, 120), sine(), h264, {"-c:a", "libopus", "-shortest"}});
  if (name == "clip.webm")
    return join({lavfi(160, 120), sine(), {"-c:v", "libvpx", "-deadline", "realtime", "-c:a", "libvorbis", "-shortest"}});
  if (name == "clip.avi") return join({lavfi(160, 120), sine(), {"-c:v", "mpeg4", "-c:a", "libmp3lame", "-shortest"}});
  if (name == "clip.mov") return join({lavfi(160, 120), sine(), h264, {"-c:a", "aac", "-shortest"}});
  if (name == "clip.flv") return join({lavfi(160, 120), sine(), {"-c:v", "flv", "-c:a", "libmp3lame", "-shortest"}});
  if (name == "clip.wmv") return join({lavfi(160, 120), sine(), {"-c:v", "wmv2", "-c:a", "wmav2", "-shortest"}});
  if (name == "clip.mpg") return join({lavfi(160, 120), sine(), {"-c:v", "mpeg2video", "-c:a", "mp2", "-shortest"}});
  if (name == "clip.3gp")
    return join({lavfi(176, 144), sine(), {"-c:v", "h263", "-c:a", "aac", "-ar", "8000", "-ac", "1", "-shortest"}});
  if (name == "clip.ogv")
    return join({lavfi(160, 120), sine(), {"-c:v", "libtheora", "-c:a", "libvorbis", "-shortest"}});
  if (name == "silent.mp4") return join({lavfi(160, 120), h264});
  // testsrc2 evens its size; testsrc keeps odd sides, 4:4:4 keeps them whole.
  if (name == "odd.mkv")
    return {"-f", "lavfi", "-i", "testsrc=size=161x121:rate=25:duration=2", "-c:v", "ffv1", "-pix_fmt", "yuv444p"};
  if (name == "tiny.mp4") return join({lavfi(32, 24), h264});
  if (name == "anamorphic.mp4") return join({lavfi(160, 120), h264, {"-vf", "setsar=2/1"}});
  // Two fields per frame from a 50 Hz source, coded as interlaced; testsrc
  // rather than testsrc2, whose soft edges FFmpeg's idet cannot judge.
  if (name == "interlaced.mpg")
    return join({{"-f", "lavfi", "-i", "testsrc=size=160x120:rate=50:duration=2"},
                 {"-vf", "tinterlace=mode=interleave_top", "-flags", "+ilme+ildct", "-top", "1", "-c:v", "mpeg2video",
                  "-b:v", "2M"}});
  // A name with no recipe here throws; rotated.mp4 never reaches this point because samplePath
  // handles it first.
  throw std::runtime_error("no recipe for " + name);
}

}  // namespace

// Built once per program; fields are name, shown width and height, hasAudio, isFlv, and only
// clip.flv has isFlv set.
const std::vector<SampleVideo>& sampleVideos() {
  static const std::vector<SampleVideo> samples = {
      {"clip.mp4", 160, 120, true, false},   {"clip.mkv", 160, 120, true, false},
      {"clip.webm", 160, 120, true, false},  {"clip.avi", 160, 120, true, false},
      {"clip.mov", 160, 120, true, false},   {"clip.flv", 160, 120, true, true},
      {"clip.wmv", 160, 120, true, false},   {"clip.mpg", 160, 120, true, false},
      {"clip.3gp", 176, 144, true, false},   {"clip.ogv", 160, 120, true, false},
      {"silent.mp4", 160, 120, false, false}, {"rotated.mp4", 120, 160, true, false},
      {"odd.mkv", 161, 121, false, false},   {"tiny.mp4", 32, 24, false, false},
      {"anamorphic.mp4", 160, 120, false, false}, {"interlaced.mpg", 160, 120, false, false},
  };
  return samples;
}

fs::path samplePath(const std::string& name) {
  const fs::path path = samplesDir() / name;
  // rotated.mp4 has no recipe of its own: it is made only when absent, by stream-copying clip.mp4
  // (generated first through the recursive call) and adding a rotation tag, so its stored picture
  // is 160x120 while the listed size is 120x160.
  if (name == "rotated.mp4") {
    // A phone filmed upright: the picture is stored lying, with a display rotation.
    if (!fs::exists(path)) makeVideo(path, {"-i", samplePath("clip.mp4").string(), "-c", "copy", "-metadata:s:v", "rotate=90"});
    return path;
  }
  return makeVideo(path, recipe(name));
}

// The three tool names resolve from the application folder through kx::tools.
fs::path probeTool() { return kx::tools::probePath(appDir().string()); }
fs::path convertTool() { return kx::tools::converterPath(appDir().string()); }
fs::path jobTool() { return kx::tools::jobConverterPath(appDir().string()); }

// Copied once per program; overwrite_existing replaces a copy already at that path.
fs::path privateToolCopy() {
  static const fs::path copy = [] {
    const fs::path path = freshDir("private-tool") / "kx-media-tool-copy";
    fs::copy_file(convertTool(), path, fs::copy_options::overwrite_existing);
    return path;
  }();
  return copy;
}

// A thin wrapper over startCaptured.
pid_t startTool(const Args& argv, int& outFd) { return startCaptured(argv, outFd); }

// If the start fails, the run keeps exitCode -1 and empty output. Otherwise the pipe is read until
// end of file, which comes once every writer has closed it. Only then is the child reaped.
ToolRun runTool(const Args& argv) {
  ToolRun run;
  int fd = -1;
  const pid_t pid = startTool(argv, fd);
  if (pid < 0) return run;
  char buf[65536];
  bool first = true;
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) {
    // Only the first chunk is kept in firstRead; every chunk, the first included, is also appended
    // to output.
    if (first) run.firstRead.assign(buf, static_cast<std::size_t>(n));
    first = false;
    run.output.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  int status = 0;
  waitpid(pid, &status, 0);
  // A normal exit gives its status; a signal gives 128 plus its number, e.g. SIGKILL (9) gives
  // 137.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

std::string probeSampleAspect(const fs::path& path) {
  const auto r = runCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                             "stream=sample_aspect_ratio", "-of", "csv=p=0", path.string()});
  std::string s = r.output;
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ',')) s.pop_back();
  return s;
}

// Reads until the last "time=" seen so far holds a value at least `seconds`, or until the pipe
// ends. Output after that point stays unread in the pipe.
std::string readUntilProgress(int fd, double seconds) {
  std::string seen;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) {
    seen.append(buf, static_cast<std::size_t>(n));
    const std::size_t at = seen.rfind("time=");
    if (at == std::string::npos) continue;
    // The value runs up to the next blank; with no blank yet, substr takes the rest of the text.
    // E.g. "time=1.60 bitrate=" yields 1.60, which stops a wait for 1.5.
    const auto value = kx::textToReal(seen.substr(at + 5, seen.find(' ', at) - at - 5));
    if (value && *value >= seconds) break;
  }
  return seen;
}

}  // namespace kxtest
