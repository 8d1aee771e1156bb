// SPDX-License-Identifier: GPL-3.0-or-later
#include "mediatool/container_profile.h"

#include <algorithm>

#include "common/text.h"
#include "mediatool/file_name.h"

namespace kx::media {
namespace {

// Built once, on the first call. Each row holds the name, the video codecs carried (empty: any),
// the video encoder, the audio codecs and the audio encoder. Each name profileNameFor can return
// has a row here, so profileFor finds it.
const std::vector<ContainerProfile>& profiles() {
  static const std::vector<ContainerProfile> table = {
      {"mp4", {"h264", "hevc", "mpeg4", "av1", "vp9", "mpeg2video", "mpeg1video", "mjpeg"}, "libx264",
       {"aac", "mp3", "ac3", "eac3", "alac", "opus", "flac", "mp2"}, "aac"},
      {"mov", {"h264", "hevc", "mpeg4", "mjpeg", "prores", "mpeg2video", "mpeg1video", "h263", "png",
               "qtrle", "dnxhd", "av1"}, "libx264",
       {"aac", "mp3", "ac3", "eac3", "alac", "mp2", "pcm_s16le", "pcm_s16be", "pcm_s24le", "pcm_f32le"},
       "aac"},
      // h263 takes only five frame sizes, so h264 is the codec that always fits.
      {"3gp", {"h263", "h264", "mpeg4"}, "libx264", {"aac", "amr_nb", "amr_wb"}, "aac"},
      {"matroska", {}, "libx264", {}, "libvorbis"},
      // opus cannot take 44100 Hz; audioEncoderAccepts() moves such requests to vorbis.
      {"webm", {"vp8", "vp9", "av1"}, "libvpx-vp9", {"vorbis", "opus"}, "libopus"},
      {"avi", {}, "mpeg4", {}, "libmp3lame"},
      {"asf", {}, "msmpeg4", {}, "wmav2"},
      // flv's mp3 allows only 11025/22050/44100 Hz; aac fits every source.
      {"flv", {"flv1", "h264"}, "flv", {"mp3", "aac"}, "aac"},
      {"mpeg", {"mpeg1video", "mpeg2video"}, "mpeg2video", {"mp2", "mp3", "ac3"}, "mp2"},
      {"vob", {"mpeg2video"}, "mpeg2video", {"mp2", "ac3"}, "mp2"},
      {"mpegts", {"mpeg2video", "mpeg1video", "h264", "hevc", "mpeg4"}, "mpeg2video",
       {"mp2", "mp3", "aac", "ac3", "opus"}, "mp2"},
      {"ogg", {"theora", "vp8"}, "libtheora", {"vorbis", "opus", "flac", "speex"}, "libvorbis"},
  };
  return table;
}

struct Alias {
  std::string_view from, to;
};

// A given format decides alone: an unknown format gives an empty name even when the extension is
// known, so format "nut" with "clip.mp4" gets no profile.
std::string_view profileNameFor(std::string_view format, std::string_view extension) {
  static constexpr Alias byFormat[] = {
      {"mp4", "mp4"},   {"ipod", "mp4"},      {"m4v", "mp4"},        {"mov", "mov"},
      {"3gp", "3gp"},   {"3g2", "3gp"},       {"matroska", "matroska"}, {"webm", "webm"},
      {"avi", "avi"},   {"asf", "asf"},       {"asf_stream", "asf"}, {"flv", "flv"},
      {"mpeg", "mpeg"}, {"vcd", "mpeg"},      {"svcd", "vob"},       {"dvd", "vob"},
      {"vob", "vob"},   {"mpegts", "mpegts"}, {"ogg", "ogg"},        {"ogv", "ogg"},
  };
  static constexpr Alias byExtension[] = {
      {"mp4", "mp4"},  {"m4v", "mp4"},   {"mov", "mov"},  {"qt", "mov"},   {"3gp", "3gp"},
      {"3g2", "3gp"},  {"mkv", "matroska"}, {"webm", "webm"}, {"avi", "avi"}, {"wmv", "asf"},
      {"asf", "asf"},  {"flv", "flv"},   {"mpg", "mpeg"}, {"mpeg", "mpeg"}, {"vob", "vob"},
      {"ts", "mpegts"}, {"m2ts", "mpegts"}, {"mts", "mpegts"}, {"ogv", "ogg"}, {"ogg", "ogg"},
  };
  if (!format.empty()) {
    for (const auto& a : byFormat)
      if (a.from == format) return a.to;
    return {};
  }
  for (const auto& a : byExtension)
    if (a.from == extension) return a.to;
  return {};
}

}  // namespace

std::optional<ContainerProfile> profileFor(std::string_view format, std::string_view outputPath) {
  // Only the format is lowered here; the extension is matched as extensionOf returns it.
  const std::string_view wanted = profileNameFor(lowered(format), extensionOf(outputPath));
  if (wanted.empty()) return std::nullopt;
  // Returns a copy of the row. Its string_views point at string literals, so they stay valid after
  // the copy.
  for (const auto& profile : profiles())
    if (profile.name == wanted) return profile;
  return std::nullopt;
}

std::string modernEncoder(std::string_view name) {
  static constexpr Alias aliases[] = {
      {"h264", "libx264"},       {"x264", "libx264"},       {"hevc", "libx265"},
      {"h265", "libx265"},       {"vp8", "libvpx"},         {"vp9", "libvpx-vp9"},
      {"theora", "libtheora"},   {"xvid", "libxvid"},       {"flv1", "flv"},
      {"msmpeg4v3", "msmpeg4"},  {"mp3", "libmp3lame"},     {"vorbis", "libvorbis"},
      {"opus", "libopus"},       {"libfaac", "aac"},        {"libvo_aacenc", "aac"},
      {"libaacplus", "aac"},     {"libfdk_aac", "aac"},     {"av1", "libaom-av1"},
  };
  // Matched after lowering, but a name not in the table comes back as given, case kept: "H264"
  // gives "libx264", and "MyEnc" stays "MyEnc".
  const std::string key = lowered(name);
  for (const auto& a : aliases)
    if (a.from == key) return std::string(a.to);
  return std::string(name);
}

std::string codecOfEncoder(std::string_view encoder) {
  static constexpr Alias codecs[] = {
      {"libx264", "h264"},     {"libx264rgb", "h264"}, {"libx265", "hevc"},
      {"libvpx", "vp8"},       {"libvpx-vp9", "vp9"},  {"libxvid", "mpeg4"},
      {"libtheora", "theora"}, {"flv", "flv1"},        {"msmpeg4", "msmpeg4v3"},
      {"libmp3lame", "mp3"},   {"libshine", "mp3"},    {"libvorbis", "vorbis"},
      {"libopus", "opus"},     {"libtwolame", "mp2"},  {"libaom-av1", "av1"},
      {"libsvtav1", "av1"},    {"librav1e", "av1"},    {"libopencore_amrnb", "amr_nb"},
      {"libvo_amrwbenc", "amr_wb"}, {"libspeex", "speex"}, {"mp2fixed", "mp2"},
  };
  const std::string key = lowered(encoder);
  for (const auto& a : codecs)
    if (a.from == key) return std::string(a.to);
  // An unknown encoder is taken as naming its codec, lowered: "AAC" gives "aac". The same path
  // lets plain codec names through, so "h264" gives "h264".
  return key;
}

// Only opus, amr_nb and amr_wb have limits; every other codec accepts any rate and channel count.
// Example: "libopus" with rate "44100" maps to opus, 44100 is not in its list, so the result is
// false.
bool audioEncoderAccepts(std::string_view encoder, std::string_view rate, std::string_view channels) {
  const std::string codec = codecOfEncoder(encoder);
  auto rateIn = [&](std::initializer_list<std::string_view> allowed) {
    return rate.empty() || std::find(allowed.begin(), allowed.end(), rate) != allowed.end();
  };
  // A channel count that was not asked for counts as mono, so the AMR codecs accept it.
  const bool mono = channels.empty() || channels == "1";
  if (codec == "opus") return rateIn({"48000", "24000", "16000", "12000", "8000"});
  if (codec == "amr_nb") return rateIn({"8000"}) && mono;
  if (codec == "amr_wb") return rateIn({"16000"}) && mono;
  return true;
}

std::vector<std::string> sameQualityOptions(std::string_view encoder) {
  // Looked up by codec, so an encoder name ("libx264") and a codec name ("h264") get the same
  // options.
  const std::string codec = codecOfEncoder(encoder);
  // Quantiser 2 is the finest step that still compresses for the MPEG-style
  // encoders; their 1 only grows the file.
  static constexpr std::string_view quantised[] = {
      "mpeg1video", "mpeg2video", "mpeg4", "msmpeg4v2", "msmpeg4v3", "wmv1", "wmv2",
      "h263",       "h263p",      "flv1",  "mjpeg",
  };
  for (auto name : quantised)
    if (codec == name) return {"-q:v", "2"};
  if (codec == "h264") return {"-crf", "18"};
  if (codec == "hevc") return {"-crf", "20"};
  if (codec == "vp8") return {"-crf", "8", "-b:v", "50M", "-qmin", "0"};
  if (codec == "vp9") return {"-crf", "20", "-b:v", "0"};
  if (codec == "theora") return {"-q:v", "9"};
  if (codec == "av1") return {"-crf", "24"};
  return {};
}

std::vector<std::string> encoderDefaults(std::string_view encoder) {
  // vp9 and vp8 get a speed setting, and h264, hevc and vp9 are held to yuv420p. Any other
  // encoder, an unknown one included, gets nothing.
  const std::string codec = codecOfEncoder(encoder);
  if (codec == "vp9") return {"-row-mt", "1", "-deadline", "good", "-cpu-used", "4", "-pix_fmt", "yuv420p"};
  if (codec == "vp8") return {"-deadline", "good", "-cpu-used", "4"};
  if (codec == "h264" || codec == "hevc") return {"-pix_fmt", "yuv420p"};
  return {};
}

}  // namespace kx::media
