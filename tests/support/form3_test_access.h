// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one way the tests reach what is the conversion host's own: its runner,
// its animation index, the paths of its last command, and a progress chunk
// handed in as its runner hands it, for a run of a video of a set length.
//   kx::Form3TestAccess(host).conApp2()->ProcessID()

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "conversion/form3.h"

namespace kx {

class Form3TestAccess {
 public:
  explicit Form3TestAccess(Form3& host) : host_(host) {}

  const std::unique_ptr<ConsoleCapture>& conApp2() const { return host_.conApp2; }
  std::int16_t n() const { return host_.n; }
  const std::string& videoname() const { return host_.videoname; }
  const std::string& outputfile() const { return host_.outputfile; }
  void receiving(std::string_view data) const { host_.receiving(data); }
  /// The length of the running conversion's video, as its request gave it.
  void setRunDuration(std::optional<std::int32_t> seconds) const { host_.runDurationSeconds_ = seconds; }

 private:
  Form3& host_;
};

}  // namespace kx
