// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/avc_command.h"

#include "process/command_line.h"

namespace kx {

// An option is written only when its value is not empty, as flag, value, blank. Example: overwrite
// on, VideoBitrate "800k" and AudioChannels "2" give "-y -b 800k -ac 2 "; nothing set gives "".
std::string avcOptionList(const AvcProperties& p, bool overWrite) {
  std::string list;
  const auto option = [&list](const char* flag, const std::string& value) {
    if (!value.empty()) list += std::string(flag) + value + " ";
  };
  if (overWrite) list += "-y ";
  option("-b ", p.VideoBitrate);
  option("-r ", p.VideoFrameRate);
  option("-s ", p.VideoSize);
  option("-vcodec ", p.VideoCodec);
  option("-vtag ", p.VideoFourCCTag);
  option("-aspect ", p.VideoAspectRatio);
  option("-bt ", p.VideoBitrateTolerance);
  option("-f ", p.ForceFormat);
  option("-target ", p.TargetFormat);
  option("-bufsize ", p.RateControlBuffer);
  option("-g ", p.GroupOfPictureSize);
  option("-qscale ", p.VideoQuantiserScale);
  option("-maxrate ", p.MaxVideoBitrate);
  if (p.DeInterlace) list += "-deinterlace ";
  if (p.SameQuality) list += "-sameq ";
  option("-acodec ", p.AudioCodec);
  option("-atag ", p.AudioFourCCTag);
  option("-ab ", p.AudioBitrate);
  option("-ar ", p.AudioSamples);
  option("-ac ", p.AudioChannels);
  return list;
}

// Whether or not the list is empty, the blanks add up to three before the destination: a non-empty
// list brings its own trailing blank, and an empty one leaves the single blank after the source.
std::string avcCommandLine(const std::string& toolPath, const AvcProperties& p, bool overWrite) {
  return toolPath + " -i " + quotedArgument(p.SourceFile) + " " + avcOptionList(p, overWrite) + "  " +
         quotedArgument(p.DestFile);
}

}  // namespace kx
