// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line of an old FFmpeg as Kestrelix writes it, read into one
// request. Options may come in any order and more than once (the last value
// counts); options seen before the first -i belong to the input.

#include <string>
#include <vector>

namespace kx::media {

struct LegacyRequest {
  std::vector<std::string> inputs;        // every -i, in order
  std::vector<std::string> inputOptions;  // modern options for the input (before -i), in order
  std::string output;                     // the free argument, or a last "-name" when none; empty: a probe

  bool overwrite = false;     // -y
  bool noAudio = false;       // -an
  bool sameQuality = false;   // -sameq
  bool deinterlace = false;   // -deinterlace

  std::string seek;               // -ss after -i (exact, slow seek)
  std::string frames;             // -vframes
  std::string format;             // -f (output)
  std::string size;               // -s, e.g. "638x480" or "vga"
  std::string frameRate;          // -r
  std::string videoBitrate;       // -b
  std::string audioBitrate;       // -ab
  std::string videoCodec;         // -vcodec
  std::string audioCodec;         // -acodec
  std::string videoTag;           // -vtag
  std::string audioTag;           // -atag
  std::string aspect;             // -aspect
  std::string bitrateTolerance;   // -bt
  std::string target;             // -target
  std::string bufferSize;         // -bufsize
  std::string gopSize;            // -g
  std::string quantiser;          // -qscale
  std::string maxBitrate;         // -maxrate
  std::string audioRate;          // -ar
  std::string audioChannels;      // -ac
  std::string fitBytes;           // -fit_bytes (common/tool_protocol.h): the size the result must fit in

  /// Options this reader does not know, with their value when they seem to
  /// have one, in order; they go to FFmpeg unchanged so that its own error shows.
  std::vector<std::string> passThrough;

  /// Set when the command line cannot be read (an option without its value,
  /// more than one free argument).
  std::string error;
};

/// Reads argv without the program name. Never throws.
LegacyRequest parseLegacyArgs(const std::vector<std::string>& args);

}  // namespace kx::media
