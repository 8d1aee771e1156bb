// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A stand-in for the main window: the host reads plain fields and every display
// write is recorded. `onPump` runs at each event pump, as a click would in the
// real window.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "conversion/conversion_view.h"

namespace kxtest {

struct RecordingState {
  std::string textvid, vidtitle, textresw, textresh;
  std::optional<std::int32_t> durationSeconds = 2;  // none: the probe's was no number
  bool flvyes = false;
  int check1 = 1, check2 = 1;  // as the check boxes number their states

  std::vector<std::pair<int, std::string>> progress;  // pb2 value and text, in order
  std::vector<std::string> labels;                      // Label1 captions
  std::vector<int> rolls;                               // pb indices shown in pbox
  std::vector<std::string> fieldWrites;                 // "w=..." / "h=..." in order
  std::vector<std::string> messages;                    // shown to the user, in order
  int pumps = 0;
  std::function<void()> onPump;
};

class RecordingView : public kx::ConversionView {
 public:
  explicit RecordingView(RecordingState& s) : s_(s) {}
  std::string textvid() const override { return s_.textvid; }
  std::string vidtitle() const override { return s_.vidtitle; }
  std::string textresw() const override { return s_.textresw; }
  std::string textresh() const override { return s_.textresh; }
  bool flvyes() const override { return s_.flvyes; }
  kx::SwitchState check1() const override { return static_cast<kx::SwitchState>(s_.check1); }
  kx::SwitchState check2() const override { return static_cast<kx::SwitchState>(s_.check2); }
  std::optional<std::int32_t> durationSeconds() const override { return s_.durationSeconds; }
  void setTextresw(const std::string& t) override {
    s_.textresw = t;
    s_.fieldWrites.push_back("w=" + t);
  }
  void setTextresh(const std::string& t) override {
    s_.textresh = t;
    s_.fieldWrites.push_back("h=" + t);
  }
  void setProgress(int value, const std::string& text) override { s_.progress.emplace_back(value, text); }
  void setLabel1(const std::string& caption) override { s_.labels.push_back(caption); }
  void setRollPicture(int index) override { s_.rolls.push_back(index); }
  void showMessage(const std::string& text) override { s_.messages.push_back(text); }
  void pumpEvents() override {
    ++s_.pumps;
    if (s_.onPump) {
      auto hook = s_.onPump;  // the hook may replace itself
      hook();
    }
  }

 private:
  RecordingState& s_;
};

}  // namespace kxtest
