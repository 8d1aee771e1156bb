// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Real videos for the media tool's tests, made once per test program with
// Debian's ffmpeg from lavfi sources (two seconds, small sizes), and ways to
// run the tool through its application-folder copies.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tool_processes.h"  // childrenOf, processesMentioning, isRunning

namespace kxtest {

struct SampleVideo {
  const char* name;      // file name in the samples folder, also the row name
  int width, height;     // the size a player shows (rotation applied)
  bool hasAudio;
  bool isFlv;            // Kestrelix's "flv" flag must be set for it, and only for it
};

/// Every sample: one per container Kestrelix may meet, plus the awkward ones
/// (no audio, rotated, odd size, tiny, interlaced, non-square pixels).
const std::vector<SampleVideo>& sampleVideos();

/// The file of a sample, generated on first use.
std::filesystem::path samplePath(const std::string& name);

/// The three installed names of the tool.
std::filesystem::path probeTool();    // tools/toolsin/v-ffmpeg.exe
std::filesystem::path convertTool();  // tools/toolsout/vv-ffmpeg.exe
std::filesystem::path jobTool();      // avf.dll

/// A byte-identical copy of the tool under a name of its own, which nothing
/// ends by name.
std::filesystem::path privateToolCopy();

struct ToolRun {
  int exitCode = -1;
  std::string output;      // standard output and error joined, as Kestrelix's runner joins them
  std::string firstRead;   // what the first read() of the pipe returned
};

/// Runs argv (argv[0] a path) with stdin /dev/null and both outputs on one
/// pipe, once: a tool ended by a signal shows as 128 + the signal.
ToolRun runTool(const std::vector<std::string>& argv);

/// Starts argv with both outputs on a pipe and returns at once; `outFd` is
/// the read end (close-on-exec).
pid_t startTool(const std::vector<std::string>& argv, int& outFd);

/// ffprobe's sample_aspect_ratio of the first video stream ("1:1", "N/A", ...).
std::string probeSampleAspect(const std::filesystem::path& path);

/// Reads the tool's output from `fd` until a progress line reports at least
/// `seconds` (or the output ends); what was read.
std::string readUntilProgress(int fd, double seconds);

}  // namespace kxtest
