// SPDX-License-Identifier: GPL-3.0-or-later
#include "mediatool/ffmpeg_plan.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <optional>

#include "common/number_text.h"
#include "common/text.h"
#include "mediatool/container_profile.h"
#include "mediatool/file_name.h"

namespace kx::media {
namespace {

void append(std::vector<std::string>& to, std::initializer_list<std::string> items) {
  to.insert(to.end(), items.begin(), items.end());
}

void append(std::vector<std::string>& to, const std::vector<std::string>& items) {
  to.insert(to.end(), items.begin(), items.end());
}

// An empty value means not asked for: the option is left out rather than passed with an empty
// argument.
void appendIfSet(std::vector<std::string>& to, const char* option, const std::string& value) {
  if (!value.empty()) append(to, {option, value});
}

bool accepts(const std::vector<std::string_view>& codecs, const std::string& codec) {
  // An empty list stands for any codec, as in the matroska, avi and asf rows.
  return codecs.empty() || std::find(codecs.begin(), codecs.end(), codec) != codecs.end();
}

// A named size ("vga", "hd720") handed to the scale filter; only plain names,
// so that a value can never add filters of its own.
bool isSizeName(const std::string& text) {
  // "hd720" or "vga" pass. "vga,crop=9:9" fails on the comma and colon; in a -vf chain the comma
  // would start another filter.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '-';
  });
}

// FFmpeg 5.1's image2 muxer, the one it picks for these endings, reads "%d"
// and the like in the name as a numbered sequence.
bool writesImageSequence(const std::string& format, const std::string& output) {
  static const std::vector<std::string> imageEndings = {
      "bmp", "dpx",  "exr",  "jls", "jpeg", "jpg", "jxl",    "ljpg", "pam",  "pbm", "pcx", "pfm", "pgm",
      "pgmyuv", "phm", "png", "ppm", "sgi", "tga", "tif",    "tiff", "jp2", "j2c", "j2k", "xwd", "sun",
      "ras", "rs",  "im1",  "im8",  "im24", "sunras", "vbn", "xbm", "xface", "pix", "y",  "avif", "qoi"};
  // A given format decides alone: "-f image2" with "a.mp4" counts, and "-f mp4" with "a.png" does
  // not.
  if (!format.empty()) return lowered(format) == "image2";
  return std::find(imageEndings.begin(), imageEndings.end(), extensionOf(output)) != imageEndings.end();
}

std::vector<std::string> head(const char* logLevel) {
  // Only the log level differs between plans: warning for conversions, error for a grab.
  return {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", logLevel};
}

void appendInputs(std::vector<std::string>& argv, const LegacyRequest& request) {
  // Input options come before the first -i, so FFmpeg applies them to that first input only.
  append(argv, request.inputOptions);
  for (const auto& input : request.inputs) append(argv, {"-i", input});
}

// Video filters and size: deinterlace first (on the source's own lines), then
// scale, then square pixels so the file plays at exactly the size asked for.
void appendVideoFilters(std::vector<std::string>& argv, std::vector<std::string>& notes,
                        const LegacyRequest& request) {
  std::vector<std::string> filters;
  if (request.deinterlace) filters.push_back("yadif=deint=interlaced");
  int width = 0, height = 0;
  bool scaled = false;
  if (!request.size.empty()) {
    if (parseFrameSize(request.size, width, height)) {
      // 4:2:0 video cannot have odd sides; round down as Kestrelix itself does.
      const int evenWidth = std::max(2, width - width % 2);
      const int evenHeight = std::max(2, height - height % 2);
      if (evenWidth != width || evenHeight != height)
        notes.push_back("Frame size " + std::to_string(width) + "x" + std::to_string(height) +
                        " has an odd side; writing " + std::to_string(evenWidth) + "x" +
                        std::to_string(evenHeight) + " instead.");
      filters.push_back("scale=" + std::to_string(evenWidth) + ":" + std::to_string(evenHeight));
      scaled = true;
    } else if (isSizeName(request.size)) {
      filters.push_back("scale=size=" + request.size);
      scaled = true;
    } else {
      // The text is neither WxH nor a plain name, so no filter is built and -s passes it on
      // unchanged.
      append(argv, {"-s", request.size});  // FFmpeg reports what is wrong with it
    }
    // Square pixels are forced only when a scale was added and no -aspect was asked; an asked
    // aspect is appended later as -aspect.
    if (scaled && request.aspect.empty()) filters.push_back("setsar=1");
  }
  if (filters.empty()) return;
  std::string chain;
  // Joined in push order, e.g. "yadif=deint=interlaced,scale=640:480,setsar=1".
  for (const auto& f : filters) chain += (chain.empty() ? "" : ",") + f;
  append(argv, {"-vf", chain});
}

void appendVideo(std::vector<std::string>& argv, std::vector<std::string>& notes,
                 const LegacyRequest& request, const std::optional<ContainerProfile>& profile) {
  std::string encoder = request.videoCodec.empty() ? std::string() : modernEncoder(request.videoCodec);
  const bool copy = encoder == "copy";
  // The container's choice is not applied to a stream copy, or when a -target preset is set.
  if (profile && !copy && request.target.empty()) {
    if (encoder.empty()) {
      encoder = std::string(profile->videoEncoder);
    } else if (!accepts(profile->videoCodecs, codecOfEncoder(encoder))) {
      notes.push_back("The " + std::string(profile->name) + " container cannot carry " + request.videoCodec +
                      " video; writing " + codecOfEncoder(profile->videoEncoder) + " instead.");
      encoder = std::string(profile->videoEncoder);
    }
  }
  if (!encoder.empty()) append(argv, {"-c:v", encoder});
  // A copied stream takes no filters, quality or rate options, so only -c:v copy is written.
  if (copy) return;
  appendVideoFilters(argv, notes, request);
  // At most one of quantiser, bitrate or same-quality options is written, in that order of
  // precedence. Same quality is skipped under a -target.
  if (!request.quantiser.empty()) {
    append(argv, {"-q:v", request.quantiser});
  } else if (!request.videoBitrate.empty()) {
    append(argv, {"-b:v", request.videoBitrate});
  } else if (request.sameQuality && request.target.empty()) {
    append(argv, sameQualityOptions(encoder));
  }
  // Defaults follow the final encoder. With no profile and no -vcodec the encoder is empty, and
  // nothing is added.
  if (!encoder.empty()) append(argv, encoderDefaults(encoder));
  appendIfSet(argv, "-r", request.frameRate);
  appendIfSet(argv, "-g", request.gopSize);
  appendIfSet(argv, "-bt", request.bitrateTolerance);
  appendIfSet(argv, "-maxrate", request.maxBitrate);
  appendIfSet(argv, "-bufsize", request.bufferSize);
  appendIfSet(argv, "-tag:v", request.videoTag);
  appendIfSet(argv, "-aspect", request.aspect);
}

void appendAudio(std::vector<std::string>& argv, std::vector<std::string>& notes,
                 const LegacyRequest& request, const std::optional<ContainerProfile>& profile) {
  if (request.noAudio) {
    argv.push_back("-an");
    return;
  }
  std::string encoder = request.audioCodec.empty() ? std::string() : modernEncoder(request.audioCodec);
  if (profile && encoder != "copy" && request.target.empty()) {
    const bool asked = !encoder.empty();
    if (!asked) encoder = std::string(profile->audioEncoder);
    std::string why;
    if (!accepts(profile->audioCodecs, codecOfEncoder(encoder)))
      why = "the " + std::string(profile->name) + " container cannot carry it";
    else if (!audioEncoderAccepts(encoder, request.audioRate, request.audioChannels))
      why = "it cannot take the sample rate or channels asked for";
    if (!why.empty()) {
      // The container's own choice, or the first of its codecs that fits.
      std::string replacement(profile->audioEncoder);
      // The default encoder is checked too. Example: webm with -ar 44100 fails with libopus, the
      // replacement libopus fails again, and the first listed codec, vorbis, becomes libvorbis. No
      // note is added, since nothing was asked.
      if (!audioEncoderAccepts(replacement, request.audioRate, request.audioChannels))
        replacement = modernEncoder(profile->audioCodecs.front());
      if (asked)
        notes.push_back("Audio " + request.audioCodec + ": " + why + "; writing " +
                        codecOfEncoder(replacement) + " instead.");
      encoder = replacement;
    }
  }
  // An empty encoder (no profile, none asked) writes no -c:a, so FFmpeg picks the codec.
  if (!encoder.empty()) append(argv, {"-c:a", encoder});
  appendIfSet(argv, "-b:a", request.audioBitrate);
  appendIfSet(argv, "-ar", request.audioRate);
  appendIfSet(argv, "-ac", request.audioChannels);
  appendIfSet(argv, "-tag:a", request.audioTag);
}

}  // namespace

std::string plainFileName(const std::string& path) {
  // "-out.mp4" becomes "./-out.mp4" and "pipe:1" becomes "./pipe:1", so FFmpeg reads a file name
  // and never an option or protocol. Absolute and empty paths are returned as given.
  if (path.empty() || path.front() == '/') return path;
  return "./" + path;
}

bool parseFrameSize(const std::string& text, int& width, int& height) {
  // Split at the first x or X: "640x480" gives 640 and 480. "x480" and "640x480x2" fail on a side
  // that is empty or not all digits, as do signs and spaces. Values textToInt16 rejects, and 0,
  // fail as well; width and height are set only on success.
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  auto digitsOnly = [](std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const std::string_view w = std::string_view(text).substr(0, x);
  const std::string_view h = std::string_view(text).substr(x + 1);
  if (!digitsOnly(w) || !digitsOnly(h)) return false;
  const auto wv = kx::textToInt16(w);
  const auto hv = kx::textToInt16(h);
  if (!wv || !hv || *wv < 1 || *hv < 1) return false;
  width = *wv;
  height = *hv;
  return true;
}

Mode modeOf(const LegacyRequest& request) {
  // With no output: usage when there are no inputs either, otherwise a probe of the inputs.
  if (request.output.empty()) return request.inputs.empty() ? Mode::Usage : Mode::Probe;
  const std::string format = lowered(request.format);
  const std::string name = lowered(request.output);
  const bool jpegName = name.ends_with(".jpg") || name.ends_with(".jpeg");
  // A grab needs frames exactly "1" and either format mjpeg, or a .jpg/.jpeg name with no format
  // or image2. Frames "1" with "Shot.JPG" is a grab; the same with "-f mp4" is a conversion.
  if (request.frames == "1" && (format == "mjpeg" || (jpegName && (format.empty() || format == "image2"))))
    return Mode::Grab;
  return Mode::Convert;
}

FfmpegPlan planConversion(const LegacyRequest& request, int progressFd) {
  FfmpegPlan plan;
  auto& argv = plan.argv;
  argv = head("warning");
  // Progress goes to the child's descriptor progressFd every 0.3 seconds. -nostats keeps the
  // console status line out of standard error.
  append(argv, {"-nostats", "-progress", "pipe:" + std::to_string(progressFd), "-stats_period", "0.3"});
  // -n makes an existing output a failure rather than a question, which could not be answered
  // under -nostdin.
  argv.push_back(request.overwrite ? "-y" : "-n");
  appendInputs(argv, request);
  // Placed after the inputs, so -ss acts as an output option on this file.
  appendIfSet(argv, "-ss", request.seek);
  appendIfSet(argv, "-f", request.format);
  appendIfSet(argv, "-target", request.target);
  appendIfSet(argv, "-frames:v", request.frames);
  // Chosen by -f first, else by the output name's extension. A nullopt leaves the codecs as asked.
  const auto profile = profileFor(request.format, request.output);
  appendVideo(argv, plan.notes, request, profile);
  appendAudio(argv, plan.notes, request, profile);
  // The source's global tags, its creation date included (FFmpeg's own copy
  // leaves that out); its brand is the source container's, not the output's.
  if (!request.inputs.empty())
    append(argv, {"-map_metadata", "0", "-metadata", "major_brand=", "-metadata", "minor_version=", "-metadata",
                  "compatible_brands="});
  append(argv, request.passThrough);
  // The output is a file of exactly this name: never a pattern of numbered
  // pictures, never an option, never a protocol ("pipe:", "http:").
  if (writesImageSequence(request.format, request.output)) append(argv, {"-update", "1"});
  argv.push_back(plainFileName(request.output));
  return plan;
}

std::optional<std::string> multiFileRefusal(const LegacyRequest& request) {
  // FFmpeg 5.1's muxers that write more than the one file they are named.
  static const std::vector<std::string> byFormat = {"dash",    "hls",      "hds",  "smoothstreaming",
                                                    "segment", "ssegment", "stream_segment", "webm_chunk",
                                                    "tee",     "fifo"};
  // The endings FFmpeg picks one of them for when no format is given.
  static const std::vector<std::pair<std::string, std::string>> byEnding = {
      {".mpd", "a DASH playlist and its segments"},
      {".m3u8", "an HLS playlist and its segments"},
      {".chk", "a header and numbered WebM chunks"}};
  const std::string format = lowered(request.format);
  if (!format.empty()) {
    // A given format decides alone: with a single-file format, a name ending in .m3u8 is not
    // refused here.
    if (std::find(byFormat.begin(), byFormat.end(), format) == byFormat.end()) return std::nullopt;
    return "The " + request.format + " format writes several files; choose a single-file format such as mp4, "
           "mkv or avi.";
  }
  const std::string name = lowered(request.output);
  for (const auto& [ending, what] : byEnding) {
    if (name.ends_with(ending))
      return "A name ending in " + ending + " makes FFmpeg write " + what +
             " beside it; choose a single-file container such as .mp4, .mkv or .avi.";
  }
  return std::nullopt;
}

std::optional<std::string> conversionRefusal(const LegacyRequest& request) {
  const std::string& output = request.output;
  const std::string name = baseName(output);
  struct stat st {};
  // A stat failure, such as a file not made yet, is no refusal. Only an existing folder, or a last
  // part that is empty, "." or "..", is refused.
  if (name.empty() || name == "." || name == ".." || (stat(output.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
    return "'" + output + "' is a folder; name the file the conversion is to be written to.";
  return multiFileRefusal(request);
}

FfmpegPlan planGrab(const LegacyRequest& request) {
  FfmpegPlan plan;
  auto& argv = plan.argv;
  argv = head("error");
  appendInputs(argv, request);
  appendIfSet(argv, "-ss", request.seek);
  appendVideoFilters(argv, plan.notes, request);
  // Quantiser 3: a clean preview picture at a few tens of kilobytes.
  append(argv, {"-an", "-frames:v", "1", "-q:v", request.quantiser.empty() ? "3" : request.quantiser});
  append(argv, request.passThrough);
  // The picture goes to standard output as MJPEG. The pass-through options come before it, so they
  // apply to this output.
  append(argv, {"-f", "mjpeg", "pipe:1"});
  return plan;
}

}  // namespace kx::media
