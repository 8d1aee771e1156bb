// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A stand-in for the main window: plain fields make the request, and every
// display write is recorded. `onPump` runs at each event pump, as a click would in the
// real window.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "conversion/conversion_request.h"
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

  /// The request the window would hand over at Resize from these fields.
  kx::ConversionRequest request() const {
    kx::ConversionRequest r;
    r.video = textvid;
    r.title = vidtitle;
    r.durationSeconds = durationSeconds;
    r.settings.size = {textresw, textresh};
    r.settings.flvyes = flvyes;
    r.settings.check1 = static_cast<kx::SwitchState>(check1);
    r.settings.check2 = static_cast<kx::SwitchState>(check2);
    return r;
  }
};

class RecordingView : public kx::ConversionView {
 public:
  explicit RecordingView(RecordingState& s) : s_(s) {}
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
