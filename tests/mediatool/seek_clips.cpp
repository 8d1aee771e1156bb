// SPDX-License-Identifier: GPL-3.0-or-later
#include "seek_clips.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "test_support.h"

namespace kxtest {
namespace fs = std::filesystem;
namespace {

// A function-local static: freshDir runs once, at the first call, and every clip of the run is
// made in that one folder.
const fs::path& clipDir() {
  static const fs::path dir = freshDir("seek-clips");
  return dir;
}

std::vector<std::string> source() {
  const std::string seconds = std::to_string(kSeekClipSeconds);
  // Noise so that neighbouring frames differ in every block.
  return {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=30:duration=" + seconds + ",noise=alls=20:allf=t",
          "-f", "lavfi", "-i", "sine=frequency=440:duration=" + seconds};
}

// Every GOP is exactly 75 frames and no scene change adds a keyframe, so at 30 frames a second the
// keyframes fall at 0, 2.5, 5, 7.5 and 10 s.
std::vector<std::string> keyframesEvery75() { return {"-g", "75", "-keyint_min", "75", "-sc_threshold", "0"}; }

// `a` is a copy with `b` appended, so the caller's vector is untouched and the inputs from
// source() stay ahead of the options joined after them.
std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Throws with ffmpeg's output on a non-zero exit. Otherwise each six-field row becomes its pts
// scaled by the last '#tb 0:' header, so a time base of 1/15360 turns pts 38400 into 2.5 s. Rows
// that do not yield six fields are skipped.
std::vector<ReferenceFrame> frameMd5s(const std::vector<std::string>& argv) {
  const CommandResult run = runCommand(argv);
  if (run.exitCode != 0) throw std::runtime_error("ffmpeg framemd5 failed: " + run.output);
  std::vector<ReferenceFrame> frames;
  // 1/1 until a header is seen, so a row read before any '#tb 0:' header keeps its pts in raw
  // ticks.
  long num = 1, den = 1;
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("#tb 0:", 0) == 0) {
      std::sscanf(line.c_str(), "#tb 0: %ld/%ld", &num, &den);
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    long stream = 0, dts = 0, pts = 0, duration = 0, size = 0;
    char md5[64] = {};
    if (std::sscanf(line.c_str(), "%ld, %ld, %ld, %ld, %ld, %63s", &stream, &dts, &pts, &duration, &size, md5) == 6)
      frames.push_back({static_cast<double>(pts) * num / den, md5});
  }
  return frames;
}

}  // namespace

// The four H.264 containers share one encode, seek-h264.mp4. For .mp4 that file is returned as it
// is, not under the asked name. The other three copy it stream by stream into the asked name, so
// their pixels match. Every other extension gets its own encode, and an unknown one throws.
fs::path seekClip(const std::string& name) {
  const fs::path path = clipDir() / name;
  const std::string ext = path.extension().string();
  if (ext == ".mp4" || ext == ".mov" || ext == ".mkv" || ext == ".ts") {
    const fs::path h264 = makeVideo(clipDir() / "seek-h264.mp4",
                                    join(join(source(), {"-c:v", "libx264", "-preset", "veryfast", "-bf", "3",
                                                         "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"}),
                                         keyframesEvery75()));
    if (ext == ".mp4") return h264;
    return makeVideo(path, {"-i", h264.string(), "-c", "copy"});
  }
  if (ext == ".webm")
    return makeVideo(path, join(join(source(), {"-c:v", "libvpx", "-deadline", "realtime", "-c:a", "libvorbis",
                                                "-shortest"}), keyframesEvery75()));
  if (ext == ".avi")
    return makeVideo(path, join(join(source(), {"-c:v", "mpeg4", "-c:a", "libmp3lame", "-shortest"}),
                                keyframesEvery75()));
  if (ext == ".mpg")
    return makeVideo(path, join(join(source(), {"-c:v", "mpeg2video", "-bf", "2", "-c:a", "mp2", "-shortest"}),
                                keyframesEvery75()));
  throw std::runtime_error("no seek clip " + name);
}

// A GOP of 300 is longer than the 180 frames in 6 s at 30 a second, so frame 0 is the only
// keyframe and second 5 lies 150 decoded frames in.
fs::path realSizeClip() {
  return makeVideo(clipDir() / "real-size.mp4",
                   {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=6,noise=alls=3:allf=t", "-c:v",
                    "libx264", "-preset", "superfast", "-crf", "23", "-bf", "3", "-pix_fmt", "yuv420p", "-g", "300",
                    "-keyint_min", "300", "-sc_threshold", "0"});
}

std::vector<ReferenceFrame> decodedFrames(const fs::path& video) {
  // In the demuxer's time base: a frame's time is not rounded to the frame rate.
  return frameMd5s({"ffmpeg", "-nostdin", "-v", "error", "-i", video.string(), "-map", "0:v:0", "-fps_mode",
                    "passthrough", "-enc_time_base:v", "-1", "-f", "framemd5", "-"});
}

// A second with no frame, such as one past the end, gives an empty list and so nullopt; a failing
// ffmpeg throws in frameMd5s instead.
std::optional<std::string> seekFrameMd5(const fs::path& video, int second) {
  const auto frames = frameMd5s({"ffmpeg", "-nostdin", "-v", "error", "-ss", std::to_string(second), "-i",
                                 video.string(), "-map", "0:v:0", "-frames:v", "1", "-f", "framemd5", "-"});
  if (frames.empty()) return std::nullopt;
  return frames.front().md5;
}

// Relies on `frames` being in rising time; the 1e-6 slack lets a time computed just under the
// whole second count for it. At 30 frames a second the last frame of 12 s lies at about 11.97 s,
// so second 12 finds none and gets the last frame; an empty list gives an empty string.
std::string firstFrameFrom(const std::vector<ReferenceFrame>& frames, int second) {
  for (const auto& frame : frames)
    if (frame.seconds >= second - 1e-6) return frame.md5;
  return frames.empty() ? std::string() : frames.back().md5;
}

}  // namespace kxtest
