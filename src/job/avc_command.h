// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The job object's command line, built from its properties. Pure text.

#include <string>

namespace kx {

/// The properties of one conversion job. Text properties are empty when the
/// option is not given.
struct AvcProperties {
  std::string SourceFile;
  std::string DestFile;
  std::string VideoBitrate;
  std::string VideoFrameRate;
  std::string VideoSize;
  std::string VideoCodec;
  std::string VideoFourCCTag;
  std::string VideoAspectRatio;
  std::string VideoBitrateTolerance;
  std::string ForceFormat;
  std::string TargetFormat;
  std::string RateControlBuffer;
  std::string GroupOfPictureSize;
  std::string VideoQuantiserScale;
  std::string MaxVideoBitrate;
  bool DeInterlace = false;
  bool SameQuality = false;
  std::string AudioCodec;
  std::string AudioFourCCTag;
  std::string AudioBitrate;
  std::string AudioSamples;
  std::string AudioChannels;
};

/// The options in their fixed order, each item followed by one blank; values
/// go in unquoted, as they are.
std::string avcOptionList(const AvcProperties& props, bool overWrite);

/// `toolPath` (the short form of the converter), " -i ", the quoted source, a
/// blank, the option list, two blanks and the quoted destination: the
/// destination always follows three blanks.
std::string avcCommandLine(const std::string& toolPath, const AvcProperties& props, bool overWrite);

}  // namespace kx
