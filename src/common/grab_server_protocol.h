// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the window and the media tool's grab server say to each other. The
// window (preview/warm_grabber.cpp) starts the grab tool as
//   vv-ffmpeg.exe -kx-serve <request FIFO> <idle milliseconds>
// writes requests into the FIFO (which it made, and the server removes once
// it has opened it) and reads answers from the server's standard output; the
// server (mediatool/grab_server.cpp) reads requests and writes answers. Both
// kinds of message are a header line and then `length` bytes of text, so a
// path may hold any byte.
//
//   request: "R <id> <pictures 0|1|2> <fit width> <fit height> <length>\n" <command line>
//   answer:  "A <id> <stage letter> <exit code> <length>\n" <the tool's messages>
//
// The command line is exactly the one the one-shot grab runs; the answer's
// exit code and messages are the one-shot tool's for it. A request that comes
// while another is being decoded ends that one between two packets.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kx::grabserve {

/// argv[1] of the grab tool that makes it a server.
inline constexpr std::string_view kServeOption = "-kx-serve";

/// Which pictures a request asks for, each written to the frame file in turn.
enum class Pictures {
  Exact = 0,              // the frame at the second only
  KeyframeThenExact = 1,  // the keyframe at or before it at once, then the frame
  KeyframeOnly = 2,       // the keyframe only (a time bar being dragged)
};

enum class Stage : char {
  Keyframe = 'K',     // the keyframe at or before the second is in the frame file (last for KeyframeOnly)
  Exact = 'E',        // the frame at the second (or the one-shot's failure): the last answer
  Abandoned = 'X',    // a newer request came first: the last answer
  Unsupported = 'U',  // not a grab the server carries out: run the one-shot grab
};

struct Request {
  std::uint32_t id = 0;
  Pictures pictures = Pictures::Exact;
  int fitWidth = 0;  // the keyframe picture is made to fit this box
  int fitHeight = 0;
  std::string commandLine;
};

struct Answer {
  std::uint32_t id = 0;
  Stage stage = Stage::Exact;
  int exitCode = 0;
  std::string messages;
};

std::string encode(const Request& request);
std::string encode(const Answer& answer);

/// Takes the first whole message off the front of `buffer`: nullopt while
/// it is incomplete. A header that cannot be read sets `broken` (the stream
/// is then of no further use).
std::optional<Request> takeRequest(std::string& buffer, bool& broken);
std::optional<Answer> takeAnswer(std::string& buffer, bool& broken);

}  // namespace kx::grabserve
