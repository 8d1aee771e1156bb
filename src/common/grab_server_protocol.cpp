// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/grab_server_protocol.h"

#include <charconv>
#include <vector>

namespace kx::grabserve {
namespace {

// Far beyond any command line or message: a header that says more is broken.
constexpr std::size_t kMaxBody = 1 << 20;

// Builds the header line: the kind letter, each field after one blank, then the body's length and
// a newline. For example 'R' with {"7","1","320","240"} and length 12 gives "R 7 1 320 240 12\n",
// which takeMessage splits back into the same pieces.
std::string header(char kind, std::initializer_list<std::string> fields, std::size_t length) {
  std::string line(1, kind);
  for (const std::string& field : fields) line += " " + field;
  return line + " " + std::to_string(length) + "\n";
}

// The header's fields after its letter, and the body; nullopt while incomplete.
std::optional<std::pair<std::vector<std::string>, std::string>> takeMessage(std::string& buffer, char kind,
                                                                                  std::size_t fieldCount,
                                                                                  bool& broken) {
  // With no newline yet the header is still arriving; more than 200 bytes without one marks the
  // stream broken instead of waiting for more.
  const std::size_t newline = buffer.find('\n');
  if (newline == std::string::npos) {
    if (buffer.size() > 200) broken = true;
    return std::nullopt;
  }
  std::vector<std::string_view> fields;
  std::string_view line(buffer.data(), newline);
  // Splits at each single blank, and the <= lets the piece after the last blank be taken too; two
  // blanks in a row give an empty field, which then fails the count or a number check.
  for (std::size_t start = 0; start <= line.size();) {
    const std::size_t blank = std::min(line.find(' ', start), line.size());
    fields.push_back(line.substr(start, blank - start));
    start = blank + 1;
  }
  std::size_t length = 0;
  // A header is accepted only with the expected letter, exactly fieldCount fields between it and
  // the length, and a length no larger than kMaxBody; a request header therefore has six pieces.
  if (fields.size() != fieldCount + 2 || fields[0] != std::string_view(&kind, 1) ||
      std::from_chars(fields.back().data(), fields.back().data() + fields.back().size(), length).ec != std::errc() ||
      length > kMaxBody) {
    broken = true;
    return std::nullopt;
  }
  // A good header whose body is not all here leaves the buffer untouched, so the next call reads
  // the same header again once more bytes are appended.
  if (buffer.size() - newline - 1 < length) return std::nullopt;
  std::string body = buffer.substr(newline + 1, length);
  std::vector<std::string> values(fields.begin() + 1, fields.end() - 1);
  // Header and body are removed together, so the next message starts at the buffer's front.
  buffer.erase(0, newline + 1 + length);
  return std::make_pair(std::move(values), std::move(body));
}

template <class T>
bool number(std::string_view text, T& value) {
  return !text.empty() && std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc();
}

}  // namespace

std::string encode(const Request& r) {
  return header('R', {std::to_string(r.id), std::to_string(static_cast<int>(r.pictures)), std::to_string(r.fitWidth),
                      std::to_string(r.fitHeight)},
                r.commandLine.size()) +
         r.commandLine;
}

std::string encode(const Answer& a) {
  // The stage goes out as its letter (Stage::Keyframe as K), and the length counts the messages'
  // bytes, so the messages may hold newlines and blanks.
  return header('A', {std::to_string(a.id), std::string(1, static_cast<char>(a.stage)), std::to_string(a.exitCode)},
                a.messages.size()) +
         a.messages;
}

std::optional<Request> takeRequest(std::string& buffer, bool& broken) {
  auto message = takeMessage(buffer, 'R', 4, broken);
  if (!message) return std::nullopt;
  const auto& f = message->first;
  Request r;
  int pictures = 0;
  // pictures is read as an int and checked to lie in 0..2 before the cast, so only the three
  // Pictures values reach the enum.
  if (!number(f[0], r.id) || !number(f[1], pictures) || pictures < 0 || pictures > 2 || !number(f[2], r.fitWidth) ||
      !number(f[3], r.fitHeight)) {
    broken = true;
    return std::nullopt;
  }
  r.pictures = static_cast<Pictures>(pictures);
  r.commandLine = std::move(message->second);
  return r;
}

std::optional<Answer> takeAnswer(std::string& buffer, bool& broken) {
  auto message = takeMessage(buffer, 'A', 3, broken);
  if (!message) return std::nullopt;
  const auto& f = message->first;
  Answer a;
  // The stage field must be exactly one character, and that byte becomes the Stage as it stands.
  if (!number(f[0], a.id) || f[1].size() != 1 || !number(f[2], a.exitCode)) {
    broken = true;
    return std::nullopt;
  }
  a.stage = static_cast<Stage>(f[1][0]);
  a.messages = std::move(message->second);
  return a;
}

}  // namespace kx::grabserve
