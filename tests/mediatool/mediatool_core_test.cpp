// SPDX-License-Identifier: GPL-3.0-or-later
// The media tool's pure parts: reading old command lines, translating them,
// the probe report as Kestrelix's reader sees it, and the progress text.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/tool_protocol.h"
#include "hostile_names.h"
#include "window_reader.h"
#include "mediatool/container_profile.h"
#include "mediatool/ffmpeg_plan.h"
#include "mediatool/file_name.h"
#include "mediatool/legacy_request.h"
#include "mediatool/probe_report.h"
#include "mediatool/progress_text.h"
#include "mediatool/write_failure.h"
#include "probe/probe_output.h"
#include "process/command_line.h"

namespace {

using kx::media::LegacyRequest;
using kx::media::parseLegacyArgs;
using Args = std::vector<std::string>;

// The command text as Kestrelix builds it, split as the runner splits it, without the program.
LegacyRequest parseCommand(const std::string& commandLine) {
  // splitCommandLine keeps quoted text with blanks as one argument and gives no empty arguments
  // for runs of blanks. Erasing the first element drops the program path, because parseLegacyArgs
  // expects only the arguments after it. Every command text in these tests starts with a program.
  auto argv = kx::splitCommandLine(commandLine);
  argv.erase(argv.begin());
  return parseLegacyArgs(argv);
}

// Matches only when run appears as one contiguous block, in order. For example, {"-c:v", "wmv2",
// "-q:v", "2"} contains {"-q:v", "2"} but not {"wmv2", "2"}.
bool hasRun(const Args& argv, const Args& run) {
  return std::search(argv.begin(), argv.end(), run.begin(), run.end()) != argv.end();
}

// Used only in failure messages. Each argument is followed by one blank, so the text ends in a
// blank, and arguments that contain blanks are shown unquoted.
std::string joined(const Args& argv) {
  std::string s;
  for (const auto& a : argv) s += a + " ";
  return s;
}

// The quoted destination keeps its inner blank and its doubled extension. The repeated -sameq is
// accepted and simply sets the flag again instead of being an error.
TEST(LegacyArgs, ConversionSetCWithRepeatedSameqAndDeinterlace) {
  const auto r = parseCommand(
      "/app/tools/toolsout/vv-ffmpeg.exe -i /short/holida~1.mp4 -sameq -s 638x480 -vcodec wmv2 -deinterlace "
      "-sameq -ar 44100 -ac 2 -y \"/app/converted_files/resized-Holiday Trip.MP4.avi\"");
  EXPECT_TRUE(r.error.empty());
  EXPECT_EQ(r.inputs, Args{"/short/holida~1.mp4"});
  EXPECT_EQ(r.output, "/app/converted_files/resized-Holiday Trip.MP4.avi");
  // All three flags share one check, so a failure here does not say which flag was missing.
  EXPECT_TRUE(r.sameQuality && r.deinterlace && r.overwrite);
  EXPECT_EQ(r.size, "638x480");
  EXPECT_EQ(r.videoCodec, "wmv2");
  EXPECT_EQ(r.audioRate, "44100");
  EXPECT_EQ(r.audioChannels, "2");
  // Every option in this line is a known legacy option, so none of them is passed through.
  EXPECT_TRUE(r.passThrough.empty());
}

// Seeking before -i, one frame, mjpeg and a .jpg output together are what modeOf reports as Grab.
TEST(LegacyArgs, FrameGrabSeeksOnTheInput) {
  const auto r = parseCommand(
      "\"/app/tools/toolsout/vv-ffmpeg.exe\" -ss 75 -i \"/v/clip.mp4\" -y -an -vframes 1 -f mjpeg "
      "\"/app/tempf/tempfr.jpg\"");
  // Options that come before -i are kept apart, in their order, so the plan can put them back in
  // front of the input.
  EXPECT_EQ(r.inputOptions, (Args{"-ss", "75"}));
  EXPECT_TRUE(r.seek.empty()) << "a seek before -i must stay the fast input seek";
  EXPECT_EQ(r.frames, "1");
  EXPECT_EQ(r.format, "mjpeg");
  EXPECT_TRUE(r.noAudio);
  EXPECT_EQ(kx::media::modeOf(r), kx::media::Mode::Grab);
}

TEST(LegacyArgs, JobObjectLineWithThreeBlanksBeforeTheDestination) {
  // The three blanks before the destination collapse when the line is split. The quoted name stays
  // the last argument and is read as the output.
  const auto r = parseCommand("/app/avf.dll -i \"/v/a b.avi\" -y -b 500k -s 320x240 -vcodec mpeg4 -ac 2   \"/o/x y.avi\"");
  EXPECT_EQ(r.inputs, Args{"/v/a b.avi"});
  EXPECT_EQ(r.output, "/o/x y.avi");
  EXPECT_EQ(r.videoBitrate, "500k");
  EXPECT_EQ(r.audioChannels, "2");
  // With no frame count and an .avi output, the mode is Convert.
  EXPECT_EQ(kx::media::modeOf(r), kx::media::Mode::Convert);
}

TEST(LegacyArgs, UnknownOptionsGoOnUnchanged) {
  // An unknown option takes the next word as its value, unless that word is the last argument,
  // which is always the output.
  const struct {
    const char* name;
    Args args;
    Args passThrough;
    std::string output;
  } rows[] = {
      {"unknown option keeps its value", {"-i", "in", "-foo", "bar", "out.mp4"}, {"-foo", "bar"}, "out.mp4"},
      {"unknown option right before the output takes no value", {"-i", "in", "-foo", "out.mp4"}, {"-foo"}, "out.mp4"},
      {"modern option passes too", {"-i", "in", "-t", "5", "out.mp4"}, {"-t", "5"}, "out.mp4"},
  };
  for (const auto& row : rows) {
    // Each row is parsed alone, so no state carries over between rows.
    const auto r = parseLegacyArgs(row.args);
    EXPECT_EQ(r.passThrough, row.passThrough) << row.name;
    EXPECT_EQ(r.output, row.output) << row.name;
  }
}

TEST(LegacyArgs, OptionWithoutItsValueIsAnError) {
  // -s as the last argument and a lone -i both lack their value, and each must produce error text
  // instead of a partial request.
  EXPECT_FALSE(parseLegacyArgs({"-i", "in", "-s"}).error.empty());
  EXPECT_FALSE(parseLegacyArgs({"-i"}).error.empty());
}

// FFmpeg writes every free argument as an output: only one may be given, so
// that no second file is overwritten. An option's value is no free argument.
TEST(LegacyArgs, MoreThanOneFreeArgumentIsAnError) {
  // Each row is refused or accepted only by how many arguments remain free once option values are
  // taken. The dashed final name shows that the last argument is the output even when it starts
  // with '-'. The unquoted blank splits one name into two free arguments, so that line is refused.
  const struct {
    const char* name;
    Args args;
    bool refused;
  } rows[] = {
      {"one output", {"-i", "in", "-y", "out.mp4"}, false},
      {"an unknown option's value and the output", {"-i", "in", "-foo", "bar", "out.mp4"}, false},
      {"a dashed last name as the output", {"-i", "in", "-y", "-out.mp4"}, false},
      {"two outputs", {"-i", "in", "-y", "a.mp4", "b.mp4"}, true},
      {"an unquoted name with a blank", {"-i", "in", "-y", "/o/My", "Trip.avi"}, true},
      {"a stray word before the input", {"stray", "-i", "in", "out.mp4"}, true},
  };
  for (const auto& row : rows) {
    const auto r = parseLegacyArgs(row.args);
    // Compares whether the error text is non-empty against row.refused. The error text is printed
    // so a wrongly accepted or refused row can be diagnosed.
    EXPECT_EQ(!r.error.empty(), row.refused) << row.name << ": " << r.error;
  }
}

TEST(LegacyArgs, ModeFollowsTheOutput) {
  // An input with no output is Probe, and no arguments at all is Usage.
  EXPECT_EQ(kx::media::modeOf(parseLegacyArgs({"-i", "in.mp4"})), kx::media::Mode::Probe);
  EXPECT_EQ(kx::media::modeOf(parseLegacyArgs({})), kx::media::Mode::Usage);
  // One frame into a .JPG name is Grab even in capitals, while five frames into an mjpeg .jpg stay
  // Convert. Grab needs exactly one frame.
  EXPECT_EQ(kx::media::modeOf(parseLegacyArgs({"-i", "in", "-vframes", "1", "f.JPG"})), kx::media::Mode::Grab);
  EXPECT_EQ(kx::media::modeOf(parseLegacyArgs({"-i", "in", "-vframes", "5", "-f", "mjpeg", "f.jpg"})),
            kx::media::Mode::Convert);
}

// Each row checks one legacy option by looking for a run of modern arguments in the planned ffmpeg
// command.
TEST(Translation, EachLegacyOptionGetsItsModernMeaning) {
  const struct {
    const char* name;
    Args args;
    Args expected;  // a run of arguments that must appear in the ffmpeg command
  } rows[] = {
      {"-b is the video bitrate", {"-i", "in", "-b", "500k", "o.avi"}, {"-b:v", "500k"}},
      {"-ab is the audio bitrate", {"-i", "in", "-ab", "128k", "o.avi"}, {"-b:a", "128k"}},
      {"-qscale is the video quantiser", {"-i", "in", "-qscale", "4", "o.avi"}, {"-q:v", "4"}},
      {"-vtag tags the video", {"-i", "in", "-vtag", "XVID", "o.avi"}, {"-tag:v", "XVID"}},
      {"-atag tags the audio", {"-i", "in", "-atag", "0x55", "o.avi"}, {"-tag:a", "0x55"}},
      {"-vframes counts video frames", {"-i", "in", "-vframes", "3", "o.avi"}, {"-frames:v", "3"}},
      {"-an drops audio", {"-i", "in", "-an", "o.avi"}, {"-an"}},
      {"-y overwrites", {"-i", "in", "-y", "o.avi"}, {"-y"}},
      {"without -y nothing is overwritten", {"-i", "in", "o.avi"}, {"-n"}},
      {"-ss after -i seeks the output", {"-i", "in", "-ss", "3", "o.avi"}, {"-ss", "3"}},
      {"-deinterlace only touches interlaced frames", {"-i", "in", "-deinterlace", "o.avi"},
       {"-vf", "yadif=deint=interlaced"}},
      {"-s scales to square pixels", {"-i", "in", "-s", "638x480", "o.avi"}, {"-vf", "scale=638:480,setsar=1"}},
      {"deinterlacing comes before scaling", {"-i", "in", "-s", "320x240", "-deinterlace", "o.avi"},
       {"-vf", "yadif=deint=interlaced,scale=320:240,setsar=1"}},
      {"-aspect keeps its own pixel shape", {"-i", "in", "-s", "320x240", "-aspect", "16:9", "o.avi"},
       {"-vf", "scale=320:240", "-aspect", "16:9"}},
      {"odd sizes are rounded down to even", {"-i", "in", "-s", "161x121", "o.avi"}, {"-vf", "scale=160:120,setsar=1"}},
      {"a named size goes to the scaler", {"-i", "in", "-s", "vga", "o.avi"}, {"-vf", "scale=size=vga,setsar=1"}},
      {"a size that is not one goes to ffmpeg to refuse", {"-i", "in", "-s", "64x:", "o.avi"}, {"-s", "64x:"}},
      {"-sameq on wmv2 is quantiser 2", {"-i", "in", "-sameq", "-vcodec", "wmv2", "o.avi"}, {"-c:v", "wmv2", "-q:v", "2"}},
      {"-sameq on h264 is crf 18", {"-i", "in", "-sameq", "o.mp4"}, {"-c:v", "libx264", "-crf", "18"}},
      {"-b wins over -sameq", {"-i", "in", "-sameq", "-b", "300k", "o.avi"}, {"-c:v", "mpeg4", "-b:v", "300k", "-c:a"}},
      {"old encoder names are mapped", {"-i", "in", "-acodec", "libfaac", "o.mp4"}, {"-c:a", "aac"}},
      {"mp3 is libmp3lame", {"-i", "in", "-acodec", "mp3", "o.avi"}, {"-c:a", "libmp3lame"}},
      {"-target passes as it is", {"-i", "in", "-target", "pal-vcd", "o.mpg"}, {"-target", "pal-vcd"}},
      {"rate controls pass", {"-i", "in", "-bt", "1M", "-maxrate", "2M", "-bufsize", "2M", "-g", "12", "o.avi"},
       {"-g", "12", "-bt", "1M", "-maxrate", "2M", "-bufsize", "2M"}},
      {"input options stay in front of -i", {"-ss", "75", "-i", "in", "o.avi"}, {"-ss", "75", "-i", "in"}},
  };
  // These rows fix a few orderings and choices. Deinterlacing goes before scaling in one -vf
  // chain, and -aspect removes setsar=1. Odd sizes round down, so 161x121 becomes scale=160:120. A
  // named size becomes scale=size=, and a malformed size is left to ffmpeg as plain -s. -sameq
  // follows the codec: wmv2 gives -q:v 2, and the .mp4 default libx264 gives -crf 18. An explicit
  // -b removes the quality setting, so -b:v 300k is followed directly by -c:a.
  for (const auto& row : rows) {
    // Every planConversion call in these tests passes the same 3.
    const auto plan = kx::media::planConversion(parseLegacyArgs(row.args), 3);
    EXPECT_TRUE(hasRun(plan.argv, row.expected)) << row.name << ": " << joined(plan.argv);
  }
}

// Whatever the destination is called, FFmpeg gets it as the last argument and
// as a plain file: absolute as it is, relative behind "./" (so "-y.mp4" is no
// option and "file:pipe:1.mp4" no protocol).
TEST(Translation, OutputIsThePlainFileWhateverItsName) {
  // Each name from the test's hostile list is tried twice: absolute under /o/resized-, and bare as
  // a relative path.
  for (const auto& name : kxtest::hostileNames()) {
    for (const std::string& dest : {"/o/resized-" + name.text, name.text}) {
      SCOPED_TRACE(std::string(name.name) + (dest.front() == '/' ? " absolute" : " relative"));
      // quotedArgument quotes the destination so that splitting the line gives it back as exactly
      // one argument. The three blanks before it repeat the job-line layout.
      const auto r = parseCommand("/app/avf.dll -i \"/v/in.mp4\" -y -b 500k   " + kx::quotedArgument(dest));
      EXPECT_EQ(r.output, dest);
      EXPECT_EQ(r.inputs, Args{"/v/in.mp4"});
      EXPECT_TRUE(r.passThrough.empty()) << joined(r.passThrough);
      const auto plan = kx::media::planConversion(r, 3);
      // For the relative name "-y.mp4", the last argument must be "./-y.mp4". The absolute form
      // "/o/resized--y.mp4" is passed unchanged.
      EXPECT_EQ(plan.argv.back(), dest.front() == '/' ? dest : "./" + dest);
      // A count of one shows the destination text appears nowhere else in the command, for example
      // not also as some option's value.
      EXPECT_EQ(std::count(plan.argv.begin(), plan.argv.end(), plan.argv.back()), 1);
    }
  }
}

// "-update 1" just before the output tells the image2 muxer to write that single name instead of
// treating a %d pattern as frame numbers. The rows show that the choice follows the format ffmpeg
// would pick. A picture extension counts in any case, as does an explicit -f image2. An explicit
// other -f overrides a .png ending, and a dot inside a folder name does not count.
TEST(Translation, PictureOutputIsOneFileNotANumberedSequence) {
  const struct {
    const char* name;
    Args args;
    bool oneFile;  // "-update 1" right before the output
  } rows[] = {
      {"png name with a pattern", {"-i", "in", "-y", "/o/resized-x%03d.png"}, true},
      {"jpeg name in capitals", {"-i", "in", "-y", "/o/resized-50%.JPG"}, true},
      {"image2 asked for by name", {"-i", "in", "-f", "image2", "/o/resized-x%d"}, true},
      {"video name with a percent sign", {"-i", "in", "-y", "/o/resized-x%03d.mp4"}, false},
      {"other format asked for a picture ending", {"-i", "in", "-f", "avi", "/o/x%d.png"}, false},
      {"dot in a folder only", {"-i", "in", "/o/a.png/clip"}, false},
  };
  for (const auto& row : rows) {
    const auto plan = kx::media::planConversion(parseLegacyArgs(row.args), 3);
    // The run includes the output name itself, so "-update 1" must be the two arguments directly
    // before it.
    EXPECT_EQ(hasRun(plan.argv, {"-update", "1", row.args.back()}), row.oneFile) << row.name << ": " << joined(plan.argv);
    // All these outputs are absolute, so they reach ffmpeg unchanged, percent signs included.
    EXPECT_EQ(plan.argv.back(), row.args.back()) << row.name;
  }
}

// One cut for every use: the extension is the one FFmpeg picks its muxer by.
TEST(FileName, FolderStemAndExtensionAsFFmpegReadsTheName) {
  // The folder runs up to and including the last '/'. The extension starts at the last dot after
  // that slash and keeps the dot. "/o/.mp4" therefore has an empty stem and extension ".mp4", and
  // "/o/trailing." has extension "." but an empty lowered extension. extensionOf returns the
  // extension lower-cased, without its dot.
  const struct {
    const char* path;
    const char* folder;
    const char* stem;
    const char* extension;
    const char* lowered;  // extensionOf
  } rows[] = {
      {"/o/resized-Trip.MP4", "/o/", "resized-Trip", ".MP4", "mp4"},
      {"clip.tar.mkv", "", "clip.tar", ".mkv", "mkv"},
      {"/o/a.png/clip", "/o/a.png/", "clip", "", ""},
      {"/o/.mp4", "/o/", "", ".mp4", "mp4"},
      {"/o/trailing.", "/o/", "trailing", ".", ""},
      {"/o/", "/o/", "", "", ""},
      {"/", "/", "", "", ""},
      {"", "", "", "", ""},
  };
  for (const auto& row : rows) {
    const kx::media::FileNameParts parts = kx::media::splitFileName(row.path);
    EXPECT_EQ(parts.folder, row.folder) << row.path;
    EXPECT_EQ(parts.stem, row.stem) << row.path;
    EXPECT_EQ(parts.extension, row.extension) << row.path;
    // For every row, including the empty path, the base name is exactly stem plus extension.
    EXPECT_EQ(kx::media::baseName(row.path), parts.stem + parts.extension) << row.path;
    EXPECT_EQ(kx::media::extensionOf(row.path), row.lowered) << row.path;
  }
}

// When the container, judged by -f or else by the output extension, cannot hold the requested
// codec, a replacement codec is written and a note is produced. Defaults chosen when no codec was
// asked for carry no note: webm picks vorbis at 44100 Hz and opus otherwise. An unknown extension
// keeps the requested codec. In the first row, -sameq is applied to the replacement codec, giving
// crf 18.
TEST(Translation, ContainerThatCannotCarryTheCodecGetsItsOwnAndSaysSo) {
  const struct {
    const char* name;
    Args args;
    Args expected;
    bool noted;
  } rows[] = {
      {"wmv2 into mp4 becomes h264", {"-i", "i", "-vcodec", "wmv2", "-sameq", "o.MP4"}, {"-c:v", "libx264", "-crf", "18"}, true},
      {"wmv2 into mov becomes h264", {"-i", "i", "-vcodec", "wmv2", "o.mov"}, {"-c:v", "libx264"}, true},
      {"wmv2 into webm becomes vp9", {"-i", "i", "-vcodec", "wmv2", "o.webm"}, {"-c:v", "libvpx-vp9"}, true},
      {"wmv2 into 3gp becomes h264", {"-i", "i", "-vcodec", "wmv2", "o.3gp"}, {"-c:v", "libx264"}, true},
      {"wmv2 into mpg becomes mpeg2", {"-i", "i", "-vcodec", "wmv2", "o.mpg"}, {"-c:v", "mpeg2video"}, true},
      {"wmv2 into ogv becomes theora", {"-i", "i", "-vcodec", "wmv2", "o.ogv"}, {"-c:v", "libtheora"}, true},
      {"wmv2 into flv becomes flv1", {"-i", "i", "-vcodec", "wmv2", "o.flv"}, {"-c:v", "flv"}, true},
      {"wmv2 into avi stays", {"-i", "i", "-vcodec", "wmv2", "o.avi"}, {"-c:v", "wmv2"}, false},
      {"wmv2 into mkv stays", {"-i", "i", "-vcodec", "wmv2", "o.mkv"}, {"-c:v", "wmv2"}, false},
      {"wmv2 into wmv stays", {"-i", "i", "-vcodec", "wmv2", "o.wmv"}, {"-c:v", "wmv2"}, false},
      {"-f decides over the name", {"-i", "i", "-vcodec", "wmv2", "-f", "mp4", "o.avi"}, {"-c:v", "libx264"}, true},
      {"unknown container keeps the request", {"-i", "i", "-vcodec", "wmv2", "o.xyz"}, {"-c:v", "wmv2"}, false},
      {"webm at 44100 Hz writes vorbis", {"-i", "i", "-ar", "44100", "o.webm"}, {"-c:a", "libvorbis"}, false},
      {"webm without a rate writes opus", {"-i", "i", "o.webm"}, {"-c:a", "libopus"}, false},
      {"opus asked at 44100 Hz becomes vorbis", {"-i", "i", "-acodec", "libopus", "-ar", "44100", "o.mkv"},
       {"-c:a", "libvorbis"}, true},
      {"wmav2 into mp4 becomes aac", {"-i", "i", "-acodec", "wmav2", "o.mp4"}, {"-c:a", "aac"}, true},
      {"3gp stereo 44100 writes aac", {"-i", "i", "-ar", "44100", "-ac", "2", "o.3gp"}, {"-c:a", "aac"}, false},
  };
  for (const auto& row : rows) {
    const auto plan = kx::media::planConversion(parseLegacyArgs(row.args), 3);
    EXPECT_TRUE(hasRun(plan.argv, row.expected)) << row.name << ": " << joined(plan.argv);
    EXPECT_EQ(!plan.notes.empty(), row.noted) << row.name;
    // A blank is appended because the progress reader needs one after a figure. No note may be
    // readable as a progress time when it is written to the output.
    for (const auto& note : plan.notes) EXPECT_EQ(kxtest::readProgressValue(note + " "), std::nullopt) << note;
  }
}

TEST(Translation, GrabWritesOneJpegToItsStandardOutput) {
  // The seek stays before -i, the frame count is translated, and the JPEG goes to pipe:1, which is
  // standard output.
  const auto plan = kx::media::planGrab(parseLegacyArgs({"-ss", "75", "-i", "v.mp4", "-y", "-an", "-vframes", "1",
                                                         "-f", "mjpeg", "/app/tempf/tempfr.jpg"}));
  EXPECT_TRUE(hasRun(plan.argv, {"-ss", "75", "-i", "v.mp4"}));
  EXPECT_TRUE(hasRun(plan.argv, {"-frames:v", "1"}));
  EXPECT_TRUE(hasRun(plan.argv, {"-f", "mjpeg", "pipe:1"}));
  // The requested .jpg path must not appear at all, so the grab never writes that file.
  EXPECT_EQ(std::count(plan.argv.begin(), plan.argv.end(), "/app/tempf/tempfr.jpg"), 0);
}

// ---- the probe report, as Kestrelix's reader sees it ------------------------

std::string flatFor(const std::string& codec, const std::string& pixfmt, int width, int height,
                    const std::string& extra = "") {
  // Builds ffprobe's flat key=value text for one video stream plus the format section, with string
  // values in quotes. extra goes between the stream lines and the format lines, so rows can add
  // rotation or aspect keys to stream 0.
  return "streams.stream.0.index=0\nstreams.stream.0.codec_name=\"" + codec +
         "\"\nstreams.stream.0.codec_type=\"video\"\nstreams.stream.0.width=" + std::to_string(width) +
         "\nstreams.stream.0.height=" + std::to_string(height) + "\nstreams.stream.0.pix_fmt=\"" + pixfmt +
         "\"\nstreams.stream.0.avg_frame_rate=\"25/1\"\nstreams.stream.0.r_frame_rate=\"25/1\"\n" + extra +
         "format.format_name=\"avi\"\nformat.start_time=\"0.000000\"\nformat.duration=\"83.449000\"\n"
         "format.bit_rate=\"1411000\"\n";
}

// Rows vary codec and pixel-format names, including ones containing 'x', along with sizes and
// rotations. Quarter turns, -90 or 270, whether from side data or the rotate tag, swap width and
// height. A half turn and a non-square sample aspect keep the stored size.
TEST(ProbeReport, ReaderFindsDurationAndSize) {
  const struct {
    const char* name;
    std::string codec, pixfmt;
    int width, height;
    std::string extra;
    int readWidth, readHeight;
  } rows[] = {
      {"ordinary", "h264", "yuv420p", 1280, 720, "", 1280, 720},
      {"full hd", "h264", "yuv420p", 1920, 1080, "", 1920, 1080},
      {"two-digit sizes are padded into the window", "h263", "yuv420p", 64, 48, "", 64, 48},
      {"one-digit sizes too", "mpeg4", "yuv420p", 8, 6, "", 8, 6},
      {"an x in the codec name is masked", "dnxhd", "yuv422p", 1920, 1080, "", 1920, 1080},
      {"an x in the pixel format is masked", "jpeg2000", "xyz12le", 640, 480, "", 640, 480},
      {"long names leave the size within reach", "verylongcodecnamethatgoeson", "yuva444p16le", 720, 576, "", 720, 576},
      {"rotated video reports its displayed size", "h264", "yuv420p", 1920, 1080,
       "streams.stream.0.side_data_list.side_data.0.rotation=-90\n", 1080, 1920},
      {"rotate tag counts as well", "h264", "yuv420p", 640, 480, "streams.stream.0.tags.rotate=270\n", 480, 640},
      {"half turn keeps the size", "h264", "yuv420p", 640, 480, "streams.stream.0.tags.rotate=180\n", 640, 480},
      {"non-square pixels keep the stored size", "mpeg2video", "yuv420p", 720, 576,
       "streams.stream.0.sample_aspect_ratio=\"16:15\"\n", 720, 576},
  };
  for (const auto& row : rows) {
    const std::string report =
        kx::media::formatProbeReport(kx::media::parseFlatProbe(flatFor(row.codec, row.pixfmt, row.width, row.height, row.extra)));
    // A duration of 83.449 s is 1 min 23 s plus .449, rounded to hundredths, giving "00:01:23.45".
    // Truncating would have given .44.
    EXPECT_EQ(kxtest::readDurationText(report), "00:01:23.45") << row.name << "\n" << report;
    const auto size = kxtest::readFrameSize(report);
    ASSERT_TRUE(size) << row.name << "\n" << report;
    EXPECT_EQ(size->width, row.readWidth) << row.name << "\n" << report;
    EXPECT_EQ(size->height, row.readHeight) << row.name << "\n" << report;
    // A readable report must not carry the unknown-format marker.
    EXPECT_EQ(report.find(kx::protocol::kUnknownFormat), std::string::npos);
  }
}

// Ten widths by eight heights give 80 reports, covering one to four digits on each side.
TEST(ProbeReport, EverySizeUpToFourDigitsSurvivesTheWindow) {
  for (int w : {1, 2, 9, 10, 99, 100, 999, 1000, 4096, 9999})
    for (int h : {1, 7, 10, 64, 100, 480, 1080, 9999}) {
      const std::string report = kx::media::formatProbeReport(kx::media::parseFlatProbe(flatFor("h264", "yuv420p", w, h)));
      const auto size = kxtest::readFrameSize(report);
      ASSERT_TRUE(size) << report;
      EXPECT_EQ(size->width, w) << report;
      EXPECT_EQ(size->height, h) << report;
    }
}

// Stream 0 is marked as an attached picture and is passed over. Stream 2 is the film whose 320x240
// size must be read. The audio stream keeps its own number in the printed stream line.
TEST(ProbeReport, MainVideoComesFirstAndAudioOnlyHasNoSize) {
  // A cover picture as stream 0 and audio before the film: the film's size is read.
  const std::string flat =
      "streams.stream.0.index=0\nstreams.stream.0.codec_type=\"video\"\nstreams.stream.0.codec_name=\"mjpeg\"\n"
      "streams.stream.0.width=600\nstreams.stream.0.height=600\nstreams.stream.0.disposition.attached_pic=1\n"
      "streams.stream.1.index=1\nstreams.stream.1.codec_type=\"audio\"\nstreams.stream.1.codec_name=\"aac\"\n"
      "streams.stream.1.sample_rate=\"44100\"\nstreams.stream.1.channel_layout=\"stereo\"\n"
      "streams.stream.2.index=2\nstreams.stream.2.codec_type=\"video\"\nstreams.stream.2.codec_name=\"h264\"\n"
      "streams.stream.2.width=320\nstreams.stream.2.height=240\nformat.format_name=\"flv\"\nformat.duration=\"5\"\n";
  const std::string report = kx::media::formatProbeReport(kx::media::parseFlatProbe(flat));
  const auto size = kxtest::readFrameSize(report);
  ASSERT_TRUE(size) << report;
  EXPECT_EQ(size->width, 320);
  EXPECT_NE(report.find("Input #0, flv, from 'input':"), std::string::npos) << report;
  EXPECT_NE(report.find("Stream #0.1: Audio: aac, 44100 Hz, stereo"), std::string::npos) << report;
  // The report closes with this line in every probe test that checks for it.
  EXPECT_NE(report.find("At least one output file must be specified"), std::string::npos);

  const std::string audioOnly =
      "streams.stream.0.index=0\nstreams.stream.0.codec_type=\"audio\"\nstreams.stream.0.codec_name=\"mp3\"\n"
      "format.format_name=\"mp3\"\nformat.duration=\"3723.45\"\n";
  const std::string audioReport = kx::media::formatProbeReport(kx::media::parseFlatProbe(audioOnly));
  // 3723.45 s is 3600 + 120 + 3.45, which is 1 h 2 min 3.45 s.
  EXPECT_EQ(kxtest::readDurationText(audioReport), "01:02:03.45");
  // With no video stream, no size may be read at all.
  EXPECT_FALSE(kxtest::readFrameSize(audioReport)) << audioReport;
}

// Without a video stream, an "x" or the word "video" in a name would make
// the reader cut a size out of the audio line.
TEST(ProbeReport, NamesNeverReadAsTheVideoLine) {
  // Audio-only inputs whose codec or layout contain "video" or an x between digits, in either
  // case. The chunk must still stop as NoVideo, and the audio line must still be written.
  const struct {
    const char* name;
    const char* codec;
    const char* layout;
  } rows[] = {
      {"lower-case word", "fakevideo", "2x1"},
      {"upper-case word", "FAKEVIDEO", "2X1"},
      {"word in the layout", "pcm", "video 2x1"},
  };
  for (const auto& row : rows) {
    const std::string flat = std::string("format.format_name=\"wav\"\nformat.duration=\"2\"\n") +
                             "streams.stream.0.index=0\nstreams.stream.0.codec_type=\"audio\"\n"
                             "streams.stream.0.codec_name=\"" + row.codec + "\"\nstreams.stream.0.sample_rate=\"44100\"\n"
                             "streams.stream.0.channel_layout=\"" + row.layout + "\"\n";
    const std::string report = kx::media::formatProbeReport(kx::media::parseFlatProbe(flat));
    EXPECT_EQ(kx::examineProbeChunk(report).stop, kx::ProbeStop::NoVideo) << row.name << "\n" << report;
    EXPECT_NE(report.find("Audio: "), std::string::npos) << row.name << "\n" << report;
  }
}

TEST(ProbeReport, StaysWithinOneChunkWhateverTheStreamCount) {
  std::string flat = "format.format_name=\"mpegts\"\nformat.duration=\"1\"\n";
  // 300 subtitle streams make a report too long to print in full.
  for (int i = 0; i < 300; ++i) {
    const std::string k = "streams.stream." + std::to_string(i) + ".";
    flat += k + "index=" + std::to_string(i) + "\n" + k + "codec_type=\"subtitle\"\n" + k +
            "codec_name=\"dvb_subtitle\"\n";
  }
  const std::string report = kx::media::formatProbeReport(kx::media::parseFlatProbe(flat));
  // The report must fit in one read chunk. Streams past the limit are summed up in a line
  // mentioning "more streams", and the closing line is still kept.
  EXPECT_LT(report.size(), kx::protocol::kReadChunk);
  EXPECT_NE(report.find("more streams"), std::string::npos);
  EXPECT_NE(report.find("At least one output file must be specified"), std::string::npos);
}

TEST(ProbeReport, UnknownDurationAndUnreadableInput) {
  // No format.duration key is given, so the duration prints as N/A.
  const std::string report = kx::media::formatProbeReport(kx::media::parseFlatProbe(
      "format.format_name=\"mpegts\"\nstreams.stream.0.index=0\nstreams.stream.0.codec_type=\"video\"\n"
      "streams.stream.0.codec_name=\"h264\"\nstreams.stream.0.width=320\nstreams.stream.0.height=240\n"));
  EXPECT_NE(report.find("Duration: N/A"), std::string::npos) << report;
  // A failure reason given to formatUnknownFormat must still carry the marker the reader looks
  // for.
  EXPECT_NE(kx::media::formatUnknownFormat("empty file").find(kx::protocol::kUnknownFormat), std::string::npos);
}

TEST(ProbeReport, BitRatesBeyondAnyFileAreUnknown) {
  // The same text is used for the format's and the stream's bit rate. Rates are shown in kb/s, so
  // 1411000 becomes 1411. In the third row, 99 followed by 19 zeros bits per second divided by
  // 1000 is 99 followed by 16 zeros kb/s, which is still printed. Values that are too large,
  // infinite, not a number or negative print as N/A.
  const struct {
    const char* name;
    std::string bitRate;
    std::string shown;
  } rows[] = {
      {"an ordinary rate in kb/s", "1411000", "bitrate: 1411 kb/s"},
      {"a rate past the range of a 64-bit count", "7" + std::string(83, '0'), "bitrate: N/A"},
      {"just under the limit is still a number", "99" + std::string(19, '0'), "bitrate: 990000000000000000 kb/s"},
      {"infinity", "inf", "bitrate: N/A"},
      {"not a number", "nan", "bitrate: N/A"},
      {"negative", "-5000", "bitrate: N/A"},
  };
  for (const auto& row : rows) {
    const std::string flat = "format.format_name=\"avi\"\nformat.duration=\"2\"\nformat.bit_rate=\"" +
                             row.bitRate + "\"\nstreams.stream.0.index=0\nstreams.stream.0.codec_type=\"audio\"\n"
                             "streams.stream.0.codec_name=\"mp3\"\nstreams.stream.0.bit_rate=\"" + row.bitRate + "\"\n";
    const std::string report = kx::media::formatProbeReport(kx::media::parseFlatProbe(flat));
    EXPECT_NE(report.find(row.shown), std::string::npos) << row.name << "\n" << report;
    // No row may print the lowest signed 64-bit value in place of a rate.
    EXPECT_EQ(report.find("-9223372036854775808"), std::string::npos) << row.name << "\n" << report;
  }
}

// ---- progress ---------------------------------------------------------------

const char* const kTwoBlocks =
    "frame=250\nfps=120.00\nstream_0_0_q=2.0\nbitrate= 838.9kbits/s\ntotal_size=1048576\n"
    "out_time_us=10000000\nout_time_ms=10000000\nout_time=00:00:10.000000\nspeed=4.8x\nprogress=continue\n"
    "frame=260\nfps=120.00\nstream_0_0_q=-1.0\nbitrate=N/A\ntotal_size=N/A\n"
    "out_time_us=N/A\nout_time_ms=N/A\nout_time=N/A\nprogress=end\n";

TEST(Progress, BlocksBecomeLegacyLinesHoweverTheBytesArrive) {
  // Feeding one byte, seven bytes or everything at once must give identical output. The reader
  // therefore keeps partial lines between feed calls and writes a line only when a block ends with
  // its progress= line.
  for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
    kx::media::ProgressReader reader;
    std::string out;
    const std::string all = kTwoBlocks;
    for (std::size_t at = 0; at < all.size(); at += piece) out += reader.feed(all.substr(at, piece));
    // Worked from the first block: 1048576 bytes become 1024kB, 10000000 µs become time=10.00, fps
    // 120.00 prints as 120, and the frame count is padded to five columns. In the second block,
    // N/A size and time become 0kB and 0.00.
    EXPECT_EQ(out,
              "frame=  250 fps=120 q=2.0 size=    1024kB time=10.00 bitrate=838.9kbits/s\n"
              "frame=  260 fps=120 q=-1.0 size=       0kB time=0.00 bitrate=N/A\n")
        << "pieces of " << piece;
  }
}

TEST(Progress, KestrelixReadsSecondsWithAPointAndABlank) {
  const struct {
    const char* micros;
    const char* seconds;
  } rows[] = {{"0", "0.00"}, {"65200000", "65.20"}, {"-23000", "0.00"}, {"N/A", "0.00"}, {"3599990000", "3599.99"}};
  for (const auto& row : rows) {
    // legacyLine builds one line directly from the figures, without feeding any block text.
    const std::string line = kx::media::ProgressReader::legacyLine("1", "1", "1", "1", row.micros, "1kbits/s");
    EXPECT_EQ(kxtest::readProgressValue(line), row.seconds) << line;
  }
}

// Whatever FFmpeg's figures, each block is one whole line: a line cut short
// loses its newline and the next block's text runs into it.
TEST(Progress, OutsizedFiguresStillMakeOneWholeLine) {
  // A bit-rate text hundreds of characters long, built from a repeated byte.
  const std::string longRate = "N2.0201." + std::string(300, '\x1c') + "kbits/s";
  const std::string hugeCount = "9" + std::string(40, '0');
  const struct {
    const char* name;
    std::string frame, fps, bytes, micros, rate;
    const char* seconds;
  } rows[] = {
      {"a bit rate text of hundreds of characters", "1", "1", "1", "1000000", longRate, "1.00"},
      {"counts past a 64-bit integer", hugeCount, "1", hugeCount, "2000000", "1kbits/s", "2.00"},
      {"a rate of frames with hundreds of digits", "1", "9" + std::string(300, '0'), "1", "3000000", "1kbits/s", "3.00"},
  };
  for (const auto& row : rows) {
    kx::media::ProgressReader reader;
    const std::string block = "frame=" + row.frame + "\nfps=" + row.fps + "\ntotal_size=" + row.bytes +
                              "\nout_time_us=" + row.micros + "\nbitrate=" + row.rate + "\nprogress=continue\n";
    // The same block is fed twice. If each line is L characters, the output is 2L long and the
    // first newline sits at L-1, so first + 1 must equal half the size.
    const std::string out = reader.feed(block + block);
    const std::size_t first = out.find('\n');
    ASSERT_NE(first, std::string::npos) << row.name;
    EXPECT_EQ(first + 1, out.size() / 2) << row.name << ": the two blocks are not two equal lines";
    EXPECT_EQ(out.back(), '\n') << row.name;
    // Only the first line is read, and its seconds come from out_time_us alone, whatever the other
    // figures are.
    EXPECT_EQ(kxtest::readProgressValue(out.substr(0, first + 1)), row.seconds) << row.name;
  }
}

TEST(Progress, OtherTextNeverCarriesTheWordTime) {
  const struct {
    const char* line;
    const char* expected;
  } rows[] = {
      {"Timestamps are unset in a packet", "T-imestamps are unset in a packet"},
      {"runTIME error at time 5", "runT-IME error at t-ime 5"},
      {"no such word here", "no such word here"},
  };
  for (const auto& row : rows) {
    // A '-' is placed after the first letter of every "time", in any case, and the original
    // letters are kept. So "runTIME" becomes "runT-IME".
    EXPECT_EQ(kx::media::withoutTimeWord(row.line), row.expected);
    // The blank is appended for the same reason as with the plan notes: the text must not be
    // readable as a progress time.
    EXPECT_EQ(kxtest::readProgressValue(kx::media::withoutTimeWord(row.line) + " "), std::nullopt);
  }
}

TEST(WriteFailure, OnlyAnUnfinishedOutputFileCounts) {
  // A line counts only when it reports a failed trailer write or file close. That holds at the
  // start of the line and after a "[mp4 @ ...]" prefix. The same words inside a quoted output name
  // on an "Output #0" line do not count, so a bare substring match would not pass these rows.
  const struct {
    const char* line;
    bool unfinished;
  } rows[] = {
      {"Error writing trailer of /tmp/x/out.mp4: No space left on device", true},
      {"Error closing file /tmp/x/out.mp4: No space left on device", true},
      {"[mp4 @ 0x55d1c3a0] Error writing trailer of out.mp4: Input/output error", true},
      {"av_interleaved_write_frame(): No space left on device", false},  // FFmpeg exits non-zero itself
      {"frame=  250 fps=  0 q=-1.0 size=      46kB time=3.02 bitrate=125.9kbits/s", false},
      {"Output #0, mp4, to 'Error closing file.mp4':", false},
      {"", false},
  };
  // The empty line is among the rows and must give false.
  for (const auto& row : rows) EXPECT_EQ(kx::media::reportsUnfinishedOutput(row.line), row.unfinished) << row.line;
}

}  // namespace
