// SPDX-License-Identifier: GPL-3.0-or-later
// The installed tool carrying out Kestrelix's conversion command lines on real
// videos: the four option sets of the main window, the job object's lines,
// progress text, and what a stop by name leaves behind.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "common/number_text.h"
#include "conversion/conversion_command.h"
#include "window_reader.h"
#include "media_fixtures.h"
#include "process/command_line.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// The switch states that choose each option set, flv flag off.
kx::ConversionCommandInputs switchesFor(char set) {
  using enum kx::SwitchState;
  kx::ConversionCommandInputs in;
  in.settings.check1 = set == 'C' || set == 'D' ? Checked : Unchecked;
  in.settings.check2 = set == 'B' || set == 'C' ? Checked : Unchecked;
  return in;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool containsTime(std::string line) {
  for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return line.find("time") != std::string::npos;
}

// "frame= 250 fps=120 q=2.0 size= 1024kB time=10.00 bitrate=838.9kbits/s":
// the fields in order, the time with two decimals, nothing after the bitrate.
bool isLegacyProgressLine(const std::string& line) {
  std::size_t at = 0;
  for (const char* field : {"frame=", " fps=", " q=", " size=", "kB time="}) {
    at = line.find(field, at);
    if (at == std::string::npos) return false;
    at += std::string(field).size();
  }
  const std::size_t point = line.find('.', at);
  const std::size_t blank = line.find(' ', at);
  if (point == std::string::npos || blank != point + 3 || point == at) return false;
  for (std::size_t i = at; i < blank; ++i)
    if (i != point && !std::isdigit(static_cast<unsigned char>(line[i]))) return false;
  const std::string rest = line.substr(blank);
  return rest.rfind(" bitrate=", 0) == 0 && rest.size() > 9 && rest.find(' ', 1) == std::string::npos;
}

// Every line with "time" in it must be a progress line whose value Kestrelix
// reads as seconds with a decimal point; returns the number of such lines.
int checkProgressLines(const std::string& output) {
  int count = 0;
  for (const auto& line : linesOf(output)) {
    if (!containsTime(line)) continue;
    ++count;
    EXPECT_TRUE(isLegacyProgressLine(line)) << line;
    const auto value = kxtest::readProgressValue(line);
    EXPECT_TRUE(value && value->find('.') != std::string::npos && kx::textToReal(*value)) << line;
  }
  return count;
}

std::string probeField(const fs::path& path, const std::string& stream, const std::string& field) {
  const auto r = kxtest::runCommand({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                                     "stream=" + field, "-of", "csv=p=0", path.string()});
  std::string s = r.output;
  while (!s.empty() && (s.back() == '\n' || s.back() == ',')) s.pop_back();
  return s;
}

void expectPlayableAtSize(const fs::path& output, int width, int height) {
  ASSERT_TRUE(fs::exists(output)) << output;
  EXPECT_EQ(kxtest::probeVideoSize(output), std::make_pair(width, height));
  const std::string aspect = kxtest::probeSampleAspect(output);
  EXPECT_TRUE(aspect == "1:1" || aspect == "N/A" || aspect == "0:1") << "pixels must be square, got " << aspect;
  EXPECT_TRUE(kxtest::decodesCleanly(output));
}

// The command the window's Resize builds for option set `set` (a video named
// `title`, converted into `folder`), and the file it writes.
std::pair<std::string, fs::path> windowConversion(char set, const fs::path& input, int width, int height,
                                                  const fs::path& folder, const std::string& title) {
  kx::ConversionCommandInputs in = switchesFor(set);
  in.toolPath = kx::conversionToolPath(kxtest::appDir().string());
  in.videoname = input.string();
  in.outputfile = kx::conversionOutputFile(folder.string(), title);
  in.settings.size.width = std::to_string(width);
  in.settings.size.height = std::to_string(height);
  EXPECT_EQ(kx::chooseOptionSet(false, in.settings.check1, in.settings.check2), static_cast<kx::OptionSet>(set - 'A'));
  const auto command = kx::buildConversionCommand(in);
  EXPECT_TRUE(command);
  return {command.value_or(""), kx::conversionOutputPath(in)};
}

TEST(Conversion, EveryOptionSetOnEveryContainerGivesAPlayableFileAtTheExactPath) {
  const fs::path out = kxtest::freshDir("converted_files");
  for (const auto& sample : kxtest::sampleVideos()) {
    const std::string name = sample.name;
    // The awkward samples go through the two sets with the most options.
    const bool awkward = name.rfind("clip.", 0) != 0;
    for (char set : {'A', 'B', 'C', 'D'}) {
      if (awkward && (set == 'A' || set == 'D')) continue;
      const fs::path input = kxtest::samplePath(name);
      const std::string title = "My Clip " + std::string(1, set) + "." + upper(input.extension().string().substr(1));
      const int width = sample.width > sample.height ? 120 : 90;
      const int height = sample.width > sample.height ? 90 : 120;
      const auto [command, written] = windowConversion(set, input, width, height, out, title);
      SCOPED_TRACE(name + " set " + set + ": " + command);

      const auto run = kxtest::runTool(kx::splitCommandLine(command));
      EXPECT_EQ(run.exitCode, 0) << run.output;
      EXPECT_GE(checkProgressLines(run.output), 1) << run.output;
      EXPECT_EQ(written, out / ("resized-" + title + (set == 'C' ? ".avi" : "")));
      expectPlayableAtSize(written, width, height);
    }
  }
}

// What the option sets ask of the picture and the sound: set D a rate of 25
// pictures a second, sets B, C and D sound at 44100 Hz, B and C in two
// channels. The source differs in all three (30 fps, 48000 Hz, one channel),
// so that a dropped option shows; set A keeps them all.
TEST(Conversion, EachOptionSetGivesTheFrameRateAndSoundItAsksFor) {
  const fs::path source = kxtest::makeVideo(
      kxtest::freshDir("rates") / "rates.mp4",
      {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=30:duration=2", "-f", "lavfi", "-i",
       "sine=frequency=440:sample_rate=48000:duration=2", "-ac", "1", "-c:v", "libx264", "-preset", "ultrafast",
       "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
  ASSERT_EQ(probeField(source, "v:0", "r_frame_rate"), "30/1");
  ASSERT_EQ(probeField(source, "a:0", "sample_rate,channels"), "48000,1");
  const struct {
    char set;
    const char* frameRate;
    const char* sound;  // sample rate and channels
  } rows[] = {
      {'A', "30/1", "48000,1"},
      {'B', "30/1", "44100,2"},
      {'C', "30/1", "44100,2"},
      {'D', "25/1", "44100,1"},
  };
  const fs::path out = kxtest::freshDir("rates_out");
  for (const auto& row : rows) {
    const auto [command, written] = windowConversion(row.set, source, 80, 60, out, "Rates.mp4");
    SCOPED_TRACE(command);
    const auto run = kxtest::runTool(kx::splitCommandLine(command));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(probeField(written, "v:0", "r_frame_rate"), row.frameRate);
    EXPECT_EQ(probeField(written, "a:0", "sample_rate,channels"), row.sound);
  }
}

// The global tags a photo library sorts and shows by, lower-cased keys, as
// ffprobe reads them from a file.
std::map<std::string, std::string> globalTags(const fs::path& file) {
  const auto run = kxtest::runCommand(
      {"ffprobe", "-v", "error", "-show_entries", "format_tags", "-of", "default=noprint_wrappers=1", file.string()});
  std::map<std::string, std::string> tags;
  for (const auto& line : linesOf(run.output)) {
    const auto eq = line.find('=');
    if (line.rfind("TAG:", 0) != 0 || eq == std::string::npos) continue;
    std::string key = line.substr(4, eq - 4);
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    tags[key] = line.substr(eq + 1);
  }
  return tags;
}

TEST(Conversion, TheSourcesTagsStayWhereTheContainerCarriesThem) {
  const fs::path source = kxtest::makeVideo(
      kxtest::freshDir("tagged") / "phone.mov",
      {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=1", "-f", "lavfi", "-i", "sine=duration=1",
       "-c:v", "libx264", "-c:a", "aac", "-metadata", "creation_time=2021-06-05T14:03:22.000000Z", "-metadata",
       "title=Trip", "-metadata", "artist=Ann", "-metadata", "comment=by the sea", "-metadata", "date=2021",
       "-metadata", "location=+48.8577+002.2950/"});
  const std::map<std::string, std::string> all{{"creation_time", "2021-06-05T14:03:22.000000Z"},
                                               {"title", "Trip"},
                                               {"artist", "Ann"},
                                               {"comment", "by the sea"},
                                               {"date", "2021"},
                                               {"location", "+48.8577+002.2950/"}};
  struct Row {
    const char* ending;
    std::vector<std::string> kept;
    const char* brand = "";  // the output container's own, where it has one
  };
  const std::vector<std::string> everyTag{"creation_time", "title", "artist", "comment", "date", "location"};
  // AVI's INFO list has no creation date and no place.
  const Row rows[] = {{"mp4", everyTag, "isom"},
                      {"mov", everyTag, "qt  "},
                      {"mkv", everyTag},
                      {"webm", everyTag},
                      {"avi", {"title", "artist", "comment", "date"}}};
  const fs::path out = kxtest::freshDir("tagged_out");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.ending);
    const auto [command, base] = windowConversion('A', source, 80, 60, out, std::string("phone.") + row.ending);
    const auto started = fs::file_time_type::clock::now();
    const auto run = kxtest::runTool(kx::splitCommandLine(command));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto tags = globalTags(base);
    for (const std::string& key : row.kept) {
      const auto found = tags.find(key);
      EXPECT_TRUE(found != tags.end() && found->second == all.at(key)) << key << " lost";
    }
    // The output's own container, not the source's QuickTime brand.
    const auto brand = tags.find("major_brand");
    EXPECT_EQ(brand == tags.end() ? "" : brand->second, row.brand);
    // The file's own date is the end of the conversion.
    EXPECT_GE(fs::last_write_time(base), started);
  }
}

TEST(Conversion, JobObjectCommandLines) {
  const fs::path out = kxtest::freshDir("job");
  const std::string src = kxtest::samplePath("clip.avi").string();
  const struct {
    const char* name;
    std::string options;
    const char* dest;
    int width, height;
    const char* videoCodec;
    const char* audioCodec;
    bool noted;
  } rows[] = {
      {"the documented example", "-y -b 500k -s 320x240 -vcodec mpeg4 -ac 2 ", "job one.avi", 320, 240, "mpeg4", "mp3",
       false},
      {"every property set, odd size rounded down",
       "-y -b 800k -r 25 -s 161x121 -vcodec mpeg4 -vtag XVID -aspect 4:3 -bt 100k -g 12 -maxrate 1000k "
       "-bufsize 1000k -deinterlace -sameq -acodec mp3 -ab 128k -ar 44100 -ac 2 ",
       "job two.avi", 160, 120, "mpeg4", "mp3", true},
      {"codecs the container cannot carry", "-y -s 128x96 -vcodec wmv2 -acodec wmav2 -ab 64k ", "job three.mp4", 128,
       96, "h264", "aac", true},
      {"quantiser and no audio", "-y -qscale 3 -s 96x72 -an ", "job four.mkv", 96, 72, "h264", "", false},
  };
  for (const auto& row : rows) {
    const fs::path dest = out / row.dest;
    const std::string command = kxtest::jobTool().string() + " -i \"" + src + "\" " + row.options + "  \"" + dest.string() + "\"";
    SCOPED_TRACE(std::string(row.name) + ": " + command);
    const auto run = kxtest::runTool(kx::splitCommandLine(command));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    checkProgressLines(run.output);
    expectPlayableAtSize(dest, row.width, row.height);
    EXPECT_EQ(probeField(dest, "v:0", "codec_name"), row.videoCodec);
    EXPECT_EQ(probeField(dest, "a:0", "codec_name"), row.audioCodec);
    const bool noted = run.output.find("instead") != std::string::npos;
    EXPECT_EQ(noted, row.noted) << run.output;
  }
}

// A destination whose name looks like an option, a protocol or a numbered
// picture pattern is written as exactly that file, relative names in the
// working folder, and nothing else appears.
TEST(Conversion, DestinationIsWrittenAsExactlyThatFile) {
  const std::string src = kxtest::samplePath("clip.avi").string();
  const struct {
    const char* name;
    std::string options;
    std::string dest;  // relative to the run's working folder
  } rows[] = {
      {"a leading dash and a blank", "-y -s 96x72 ", "-f avi.avi"},
      {"a protocol prefix", "-y -s 96x72 ", "file:pipe:1.avi"},
      {"a picture pattern", "-y -s 96x72 -vframes 2 ", "shot %03d 50%.png"},
  };
  const fs::path before = fs::current_path();
  for (const auto& row : rows) {
    const fs::path work = kxtest::freshDir(std::string("dest ") + row.name);
    fs::current_path(work);
    const std::string command =
        kxtest::jobTool().string() + " -i " + kx::quotedArgument(src) + " " + row.options + "  " + kx::quotedArgument(row.dest);
    SCOPED_TRACE(std::string(row.name) + ": " + command);
    const auto run = kxtest::runTool(kx::splitCommandLine(command));
    fs::current_path(before);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(work)) written.push_back(entry.path().filename().string());
    EXPECT_EQ(written, std::vector<std::string>{row.dest});
    EXPECT_EQ(kxtest::probeVideoSize(work / row.dest), std::make_pair(96, 72));
  }
}

// The converted file is the user's video: its mode follows their umask as any
// file they make does, whether it is new or replaces an earlier result.
TEST(Conversion, TheResultsModeFollowsTheUsersUmask) {
  const std::string src = kxtest::samplePath("clip.avi").string();
  const struct {
    const char* name;
    mode_t mask;
    mode_t expected;
  } rows[] = {{"umask 022", 022, 0644}, {"umask 002", 002, 0664}, {"umask 077", 077, 0600}};
  for (const auto& row : rows) {
    const fs::path work = kxtest::freshDir(row.name);
    const fs::path dest = work / "resized-clip.avi";
    for (const char* round : {"new", "replacing"}) {
      SCOPED_TRACE(std::string(row.name) + ", " + round);
      const mode_t old = umask(row.mask);
      const auto run = kxtest::runTool({kxtest::jobTool().string(), "-i", src, "-y", "-s", "96x72", dest.string()});
      umask(old);
      ASSERT_EQ(run.exitCode, 0) << run.output;
      struct stat st {};
      ASSERT_EQ(stat(dest.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, row.expected);
    }
  }
}

// idet's single-frame count of frames it judged interlaced (top or bottom
// field first); the single-frame judgement is the one that sees combing.
int interlacedFrames(const fs::path& video) {
  const auto r = kxtest::runCommand({"ffmpeg", "-nostdin", "-hide_banner", "-i", video.string(), "-vf", "idet", "-an",
                                     "-f", "null", "-"});
  const std::size_t at = r.output.find("Single frame detection:");
  if (at == std::string::npos) return -1;
  const std::size_t tff = r.output.find("TFF:", at);
  const std::size_t bff = r.output.find("BFF:", at);
  if (tff == std::string::npos || bff == std::string::npos) return -1;
  return std::atoi(r.output.c_str() + tff + 4) + std::atoi(r.output.c_str() + bff + 4);
}

TEST(Conversion, DeinterlaceRemovesTheCombingOfInterlacedFrames) {
  const fs::path out = kxtest::freshDir("deinterlace");
  const fs::path input = kxtest::samplePath("interlaced.mpg");
  ASSERT_GT(interlacedFrames(input), 20) << "the sample must be interlaced to prove anything";
  const fs::path kept = out / "kept.avi";
  const fs::path deinterlaced = out / "deinterlaced.avi";
  ASSERT_EQ(kxtest::runTool({kxtest::convertTool().string(), "-i", input.string(), "-sameq", "-vcodec", "mpeg4", "-y",
                              kept.string()}).exitCode, 0);
  ASSERT_EQ(kxtest::runTool({kxtest::convertTool().string(), "-i", input.string(), "-sameq", "-vcodec", "mpeg4",
                              "-deinterlace", "-y", deinterlaced.string()}).exitCode, 0);
  EXPECT_GT(interlacedFrames(kept), 20);
  EXPECT_LT(interlacedFrames(deinterlaced), 5);
}

TEST(Conversion, AnOptionFfmpegDoesNotKnowShowsItsError) {
  const fs::path out = kxtest::freshDir("unknown-option") / "x.mp4";
  const auto run = kxtest::runTool({kxtest::convertTool().string(), "-i", kxtest::samplePath("clip.mp4").string(),
                                    "-nosuchoption", "1", "-y", out.string()});
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.output.find("nosuchoption"), std::string::npos) << run.output;
}

// FFmpeg itself exits with 0 when the disk fills while it finishes the file;
// the tool must not pass that on as a finished conversion. The full disk is a
// tiny tmpfs in a mount namespace of the run's own, inside a user namespace
// (unshare -r), so that no root is needed; skipped only where the system
// allows no user namespaces.
TEST(Conversion, AFullDiskIsAFailedConversion) {
  const fs::path dir = kxtest::freshDir("full-disk");
  // Video only: FFmpeg then meets the full disk only when it writes the trailer.
  const fs::path input = kxtest::makeVideo(
      dir / "in.mp4", {"-f", "lavfi", "-i", "testsrc=size=640x480:rate=25:duration=4", "-c:v", "libx264", "-preset",
                       "ultrafast", "-pix_fmt", "yuv420p"});
  fs::create_directory(dir / "disk");
  const std::string script =
      "mount -t tmpfs -o size=32k kx-full \"$1\" || exit 200; "
      "\"$2\" -i \"$3\" -sameq -s 640x480 -y \"$1/out.mp4\"; code=$?; ls -l \"$1\"; exit $code";
  const auto run = kxtest::runTool({"/usr/bin/unshare", "-r", "--mount", "/bin/sh", "-c", script, "sh", (dir / "disk").string(),
                                    kxtest::privateToolCopy().string(), input.string()});
  if (run.exitCode == 200 || run.output.find("unshare: ") != std::string::npos)
    GTEST_SKIP() << "no mount namespace here: " << run.output;
  EXPECT_NE(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("No space left on device"), std::string::npos) << run.output;
}

// ---- stopping ---------------------------------------------------------------

const fs::path& longClip() {
  static const fs::path path = kxtest::makeVideo(
      kxtest::freshDir("long") / "long.mp4",
      {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=12", "-f", "lavfi", "-i", "sine=duration=12",
       "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
  return path;
}

std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool waitUntilGone(pid_t pid) {
  return kxtest::waitUntil([pid] { return !kxtest::isRunning(pid); }, std::chrono::seconds(30));
}

TEST(Stop, StoppingTheToolEndsFfmpegAndLeavesAPlayableFile) {
  const fs::path out = kxtest::freshDir("stopped");
  // The tool is the same program under every name. These runs use a private
  // copy under a name of its own, which nothing ends by name; the window ends
  // tools by name only among its own descendants (process/kill_process.h), so
  // no other test program's Stop or close reaches them either.
  const struct {
    const char* name;
    int signal;
    int times;
    bool placesFile;  // the tool lives to put FFmpeg's finished partial file in place
  } rows[] = {
      {"SIGTERM, as Stop Conversion, the close and the job's cancel send first", SIGTERM, 1, true},
      {"SIGHUP, a closed terminal", SIGHUP, 1, true},
      {"SIGINT, Ctrl+C", SIGINT, 1, true},
      // A window killed outright hands its children's parent-death signal on
      // once for each of its threads as they end.
      {"SIGTERM four times, a killed window's parent-death signals", SIGTERM, 4, true},
      {"SIGKILL, after the grace time", SIGKILL, 1, false},
  };
  int rowNumber = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path output = out / ("resized-stopped " + std::to_string(++rowNumber) + ".mp4");
    // -re reads the source at its own pace, so the conversion is surely still
    // running when stopped.
    const Args command{kxtest::privateToolCopy().string(), "-re", "-i", longClip().string(), "-sameq", "-s", "120x90", "-vcodec",
                       "wmv2", "-deinterlace", "-sameq", "-ar", "44100", "-ac", "2", "-y", output.string()};
    int fd = -1;
    const pid_t tool = kxtest::startTool(command, fd);
    ASSERT_GT(tool, 0);
    const std::string before = kxtest::readUntilProgress(fd, 1.5);
    const auto children = kxtest::childrenOf(tool);
    ASSERT_EQ(children.size(), 1u) << before;
    const pid_t ffmpeg = children.front();

    for (int i = 0; i < row.times; ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      kill(tool, row.signal);
    }
    int status = 0;
    waitpid(tool, &status, 0);
    close(fd);
    EXPECT_TRUE(waitUntilGone(ffmpeg)) << "ffmpeg " << ffmpeg << " outlived the tool";
    EXPECT_EQ(kxtest::processesMentioning(output.filename().string()), std::vector<pid_t>{});
    if (!row.placesFile) continue;
    EXPECT_GT(kxtest::probeDuration(output), 1.0) << "the partial file must be finished so that it plays";
    EXPECT_TRUE(kxtest::decodesCleanly(output));
    for (const std::string& name : namesIn(out)) EXPECT_NE(name.front(), '.') << "a work file was left behind";
  }
}

// ---- what a second conversion does to the first one's result -------------

std::string contentOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

enum class Second { Completes, Stopped, Fails };

// Runs the window's set A command into `output` from `input`: to its end, or
// stopped with SIGTERM (Stop's first signal) once a second of it is written.
int convertInto(const fs::path& input, const fs::path& output, Second how) {
  Args command{kxtest::privateToolCopy().string(), "-i", input.string(), "-sameq", "-s", "96x72", "-y",
               output.string()};
  if (how != Second::Stopped) return kxtest::runTool(command).exitCode;
  command.insert(command.begin() + 1, "-re");
  int fd = -1;
  const pid_t tool = kxtest::startTool(command, fd);
  if (tool <= 0) return -1;
  kxtest::readUntilProgress(fd, 1.0);
  kill(tool, SIGTERM);
  kxtest::readUntilProgress(fd, 1e9);
  close(fd);
  int status = 0;
  waitpid(tool, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(SecondConversion, AFinishedResultIsReplacedOnlyByAFinishedOne) {
  const fs::path earlierSource = kxtest::samplePath("clip.mp4");
  const struct {
    const char* name;
    bool earlier;  // a complete file of the output's name exists already
    Second how;
    std::vector<std::string> left;  // the folder afterwards
    const char* newFile;            // the second conversion's file, if any
  } rows[] = {
      {"none, completes", false, Second::Completes, {"resized-Trip.mp4"}, "resized-Trip.mp4"},
      {"none, stopped", false, Second::Stopped, {"resized-Trip.mp4"}, "resized-Trip.mp4"},
      {"none, fails", false, Second::Fails, {}, nullptr},
      {"earlier, completes", true, Second::Completes, {"resized-Trip.mp4"}, "resized-Trip.mp4"},
      {"earlier, stopped", true, Second::Stopped, {"resized-Trip (stopped).mp4", "resized-Trip.mp4"},
       "resized-Trip (stopped).mp4"},
      {"earlier, fails", true, Second::Fails, {"resized-Trip.mp4"}, nullptr},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path dir = kxtest::freshDir("second " + std::to_string(++n));
    const fs::path output = dir / "resized-Trip.mp4";
    std::string earlier;
    if (row.earlier) {
      fs::copy_file(earlierSource, output);
      earlier = contentOf(output);
    }
    const fs::path input = row.how == Second::Fails ? dir.parent_path() / "moved away.mp4" : longClip();
    const int code = convertInto(input, output, row.how);
    if (row.how == Second::Completes) {
      EXPECT_EQ(code, 0);
    } else if (row.how == Second::Fails) {
      EXPECT_NE(code, 0);
    }
    EXPECT_EQ(namesIn(dir), row.left);
    const bool earlierKept = row.earlier && row.how != Second::Completes;
    if (earlierKept) {
      EXPECT_TRUE(contentOf(output) == earlier) << "the earlier complete file was touched";
    }
    if (row.newFile) {
      const fs::path made = dir / row.newFile;
      EXPECT_TRUE(contentOf(made) != earlier) << "not the second conversion's file";
      EXPECT_EQ(kxtest::probeVideoSize(made), std::make_pair(96, 72));
      const double seconds = kxtest::probeDuration(made);
      EXPECT_GT(seconds, 0.5);
      EXPECT_TRUE(row.how != Second::Completes || seconds > 11.0) << seconds << " s: the whole clip";
      EXPECT_TRUE(row.how != Second::Stopped || seconds < 11.0) << seconds << " s: only a part";
      EXPECT_TRUE(kxtest::decodesCleanly(made));
    }
  }
}

// A link planted under the output's name is replaced by the finished file; the
// file it pointed to is never written.
TEST(SecondConversion, ALinkPlantedAtTheOutputNameIsReplacedNotFollowed) {
  const fs::path dir = kxtest::freshDir("planted");
  const fs::path elsewhere = kxtest::freshDir("planted victim") / "victim.txt";
  { std::ofstream(elsewhere) << "someone else's file\n"; }
  const fs::path output = dir / "resized-clip.mp4";
  fs::create_symlink(elsewhere, output);
  EXPECT_EQ(kxtest::runTool({kxtest::privateToolCopy().string(), "-i", kxtest::samplePath("clip.mp4").string(), "-s",
                             "96x72", "-y", output.string()}).exitCode, 0);
  EXPECT_TRUE(contentOf(elsewhere) == "someone else's file\n") << "the link was followed";
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(output)));
  EXPECT_EQ(kxtest::probeVideoSize(output), std::make_pair(96, 72));
  EXPECT_EQ(namesIn(dir), std::vector<std::string>{"resized-clip.mp4"});
}

// Stop and at once a new conversion of the same output: each has a file of
// its own while it runs, no file is ever open in two FFmpegs, and the folder
// ends with the second one's complete result.
TEST(SecondConversion, StopThenStartAtOnceNeverSharesAFile) {
  const fs::path dir = kxtest::freshDir("stop then start");
  const fs::path output = dir / "resized-Trip.mp4";
  const Args first{kxtest::privateToolCopy().string(), "-re", "-i", longClip().string(), "-s", "96x72", "-y",
                   output.string()};
  const Args second{kxtest::privateToolCopy().string(), "-re", "-i", longClip().string(), "-s", "96x72", "-t", "2",
                    "-y", output.string()};
  int firstFd = -1, secondFd = -1;
  const pid_t firstTool = kxtest::startTool(first, firstFd);
  ASSERT_GT(firstTool, 0);
  kxtest::readUntilProgress(firstFd, 1.0);
  kill(firstTool, SIGTERM);
  const pid_t secondTool = kxtest::startTool(second, secondFd);
  ASSERT_GT(secondTool, 0);

  // Which conversion (a tool and its children: its FFmpeg, a probe of its
  // file) has which file of the folder open, sampled while both run.
  std::map<std::string, std::set<pid_t>> writers;
  const auto sample = [&] {
    for (const pid_t tool : {firstTool, secondTool}) {
      for (const pid_t child : kxtest::childrenOf(tool)) {
        std::error_code ec;
        for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(child) + "/fd", ec)) {
          const fs::path target = fs::read_symlink(fd.path(), ec);
          if (!ec && target.parent_path() == dir) writers[target.filename().string()].insert(tool);
        }
      }
    }
  };
  std::thread drainFirst([&] { kxtest::readUntilProgress(firstFd, 1e9); });
  for (int i = 0; i < 40 && kxtest::isRunning(secondTool); ++i) {
    sample();
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  kxtest::readUntilProgress(secondFd, 1e9);
  drainFirst.join();
  int status = 0;
  waitpid(firstTool, &status, 0);
  waitpid(secondTool, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(firstFd);
  close(secondFd);
  EXPECT_FALSE(writers.empty()) << "nothing was seen writing";
  for (const auto& [file, tools] : writers) EXPECT_EQ(tools.size(), 1u) << file << " open in two conversions";
  EXPECT_EQ(namesIn(dir), std::vector<std::string>{"resized-Trip.mp4"});
  EXPECT_NEAR(kxtest::probeDuration(output), 2.0, 0.3);
  EXPECT_TRUE(kxtest::decodesCleanly(output));
}

// ---- one output, one file --------------------------------------------------

TEST(Conversion, AnOutputThatWouldBeSeveralFilesIsRefused) {
  const std::string src = kxtest::samplePath("clip.mp4").string();
  const struct {
    const char* output;
    Args format;
    bool refused;
  } rows[] = {
      {"resized-Trip.mpd", {}, true},
      {"resized-Trip.MPD", {}, true},
      {"resized-Trip.m3u8", {}, true},
      {"resized-Trip.chk", {}, true},
      {"resized-Trip.mp4", {"-f", "segment"}, true},
      {"resized-Trip.mp4", {"-f", "hls"}, true},
      {"resized-Trip.mkv", {"-f", "tee"}, true},
      {"resized-Trip.ts", {}, false},
      {"resized-Trip.png", {}, false},  // one picture, written in place
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.output) + (row.format.empty() ? "" : " -f " + row.format[1]));
    const fs::path dir = kxtest::freshDir("one file " + std::to_string(++n));
    Args command{kxtest::privateToolCopy().string(), "-i", src, "-s", "96x72", "-y"};
    command.insert(command.end(), row.format.begin(), row.format.end());
    command.push_back((dir / row.output).string());
    const auto run = kxtest::runTool(command);
    if (row.refused) {
      EXPECT_EQ(run.exitCode, 1) << run.output;
      EXPECT_NE(run.output.find("choose a single-file"), std::string::npos) << run.output;
      EXPECT_EQ(namesIn(dir), std::vector<std::string>{});
    } else {
      EXPECT_EQ(run.exitCode, 0) << run.output;
      EXPECT_EQ(namesIn(dir), std::vector<std::string>{row.output});
    }
  }
}

// Everything under `dir`: each file with its bytes (a large one by its size),
// each folder and link marked.
std::map<std::string, std::string> treeOf(const fs::path& dir) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).string();
    if (entry.is_symlink()) tree[name] = "link to " + fs::read_symlink(entry.path()).string();
    else if (entry.is_directory()) tree[name] = "folder";
    else if (const auto size = entry.file_size(); size > 256) tree[name] = std::to_string(size) + " bytes";
    else tree[name] = contentOf(entry.path());
  }
  return tree;
}

// A folder has no file to be written: the tool says so and runs nothing, so
// that the folder, what it holds and what lies beside it stay as they were.
TEST(Conversion, AnOutputThatNamesAFolderIsRefusedBeforeAnythingRuns) {
  const std::string src = kxtest::samplePath("clip.mp4").string();
  const struct {
    const char* name;
    void (*make)(const fs::path& dir);
    std::string output;  // under the row's folder
  } rows[] = {
      {"an empty folder", [](const fs::path& d) { fs::create_directory(d / "resized-Trip.mp4"); }, "resized-Trip.mp4"},
      {"a folder holding a file",
       [](const fs::path& d) {
         fs::create_directory(d / "resized-Trip.mp4");
         std::ofstream(d / "resized-Trip.mp4" / "keep.txt") << "kept";
       },
       "resized-Trip.mp4"},
      {"a link to a folder",
       [](const fs::path& d) {
         fs::create_directory(d / "real");
         fs::create_directory_symlink(d / "real", d / "resized-Trip.mp4");
       },
       "resized-Trip.mp4"},
      {"a folder named with a trailing slash", [](const fs::path& d) { fs::create_directory(d / "out"); }, "out/"},
      {"a folder's own dot", [](const fs::path& d) { fs::create_directory(d / "out"); }, "out/."},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path dir = kxtest::freshDir("folder output " + std::to_string(++n));
    row.make(dir);
    const auto before = treeOf(dir);
    const auto run = kxtest::runTool(
        {kxtest::privateToolCopy().string(), "-i", src, "-s", "96x72", "-y", dir.string() + "/" + row.output});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("is a folder"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("frame="), std::string::npos) << "FFmpeg ran: " << run.output;
    EXPECT_EQ(treeOf(dir), before);
  }
}

// Every free argument would be a file FFmpeg writes: beside the one output,
// a second would be overwritten without a word (a job object's unquoted name
// with a blank in it splits in two).
TEST(Conversion, ASecondFreeArgumentIsRefusedAndNoFileIsTouched) {
  const std::string src = kxtest::samplePath("clip.mp4").string();
  const struct {
    const char* name;
    bool victimFirst;
  } rows[] = {{"another file before the output", true}, {"another file after the output", false}};
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path dir = kxtest::freshDir("two outputs " + std::to_string(++n));
    const fs::path victim = dir / "holiday.mp4";
    std::ofstream(victim) << "the user's video\n";
    const fs::path output = dir / "Trip.avi";
    Args command{kxtest::privateToolCopy().string(), "-i", src, "-s", "96x72", "-y"};
    if (row.victimFirst) command.insert(command.end(), {victim.string(), output.string()});
    else command.insert(command.end(), {output.string(), victim.string()});
    const auto run = kxtest::runTool(command);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("one output file"), std::string::npos) << run.output;
    EXPECT_EQ(contentOf(victim), "the user's video\n");
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"holiday.mp4"});
  }
}

TEST(Stop, ProgressArrivesWhileTheConversionRuns) {
  const fs::path output = kxtest::freshDir("progress") / "resized-progress.mp4";
  const auto run = kxtest::runTool({kxtest::privateToolCopy().string(), "-re", "-i", longClip().string(), "-sameq", "-s",
                                    "120x90", "-y", "-t", "3", output.string()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_GE(checkProgressLines(run.output), 4) << "a report every 0.3 s of a 3 s run";
}

}  // namespace
