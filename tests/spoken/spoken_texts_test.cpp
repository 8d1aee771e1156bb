// SPDX-License-Identifier: GPL-3.0-or-later
// What the window tells assistive technology, as text: the preview's name for
// a second of the time bar, and when a conversion's progress is announced.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "spoken/spoken_texts.h"

namespace {

// Hours are not padded, while minutes and seconds take two digits: 36061 seconds is 10:01:01; a
// negative second is named as 0:00:00.
TEST(PreviewSpokenName, TheTimeBarsSecondAsHoursMinutesSeconds) {
  const struct {
    std::int32_t seconds;
    const char* name;
  } rows[] = {
      {1, "Preview of the video at 0:00:01"},   {59, "Preview of the video at 0:00:59"},
      {60, "Preview of the video at 0:01:00"},  {3599, "Preview of the video at 0:59:59"},
      {3600, "Preview of the video at 1:00:00"}, {36061, "Preview of the video at 10:01:01"},
      {0, "Preview of the video at 0:00:00"},   {-5, "Preview of the video at 0:00:00"},
  };
  for (const auto& row : rows) EXPECT_EQ(kx::previewSpokenName(row.seconds), row.name) << row.seconds;
}

// One step of a conversion as the window lives it.
struct Step {
  // Each kind stands for one ProgressSpeech call in speak below.
  enum Kind { Start, Show, Fail, Stop, Return } kind;
  int value = 0;  // the percentage shown, or for Return the run (1 = first started)
};

struct SpeechCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> said;
};

// This drives one ProgressSpeech through the steps, keeping each run that started() hands back in
// order so that Return n passes the nth, and collects only the texts actually offered.
std::vector<std::string> speak(const std::vector<Step>& steps) {
  kx::ProgressSpeech speech;
  std::vector<kx::ProgressSpeech::Run> runs;
  std::vector<std::string> said;
  const auto keep = [&](const std::optional<std::string>& text) {
    if (text) said.push_back(*text);
  };
  for (const Step& step : steps) {
    switch (step.kind) {
      case Step::Start: runs.push_back(speech.started()); break;
      case Step::Show: keep(speech.shown(step.value)); break;
      case Step::Fail: keep(speech.failed()); break;
      // stopped offers no text and silences the rest of its run: in the row with Stop, the 0, the
      // Fail and the Return after it all say nothing.
      case Step::Stop: speech.stopped(); break;
      case Step::Return:
        // Return 0 passes a plain 0 in place of any started run; runs.at throws if a row returns a
        // run it never started.
        keep(speech.returned(step.value > 0 ? runs.at(static_cast<std::size_t>(step.value - 1)) : 0));
        break;
    }
  }
  return said;
}

TEST(ProgressSpeech, AnnouncesEachTenthOnceThenTheEndOrTheFailure) {
  using S = Step;
  // Tenths already spoken stay silent (12 and 19 after 10), and a jump past several tenths is
  // spoken once (7 to 34); 100 is never spoken but the finish is, and after a failure, a newer
  // start or a finished run nothing more comes from the old run.
  const SpeechCase rows[] = {
      {"every percentage: each tenth once, 100 left to the end",
       {{S::Start}, {S::Show, 0}, {S::Show, 5}, {S::Show, 10}, {S::Show, 12}, {S::Show, 19}, {S::Show, 20},
        {S::Show, 99}, {S::Show, 100}, {S::Return, 1}},
       {"Conversion progress 10%", "Conversion progress 20%", "Conversion progress 99%", "Conversion finished"}},
      {"a jump over tenths is one announcement of the percentage shown",
       {{S::Start}, {S::Show, 7}, {S::Show, 34}, {S::Show, 35}, {S::Return, 1}},
       {"Conversion progress 34%", "Conversion finished"}},
      {"a failure is announced and nothing after it",
       {{S::Start}, {S::Show, 15}, {S::Show, 0}, {S::Fail}, {S::Return, 1}},
       {"Conversion progress 15%", "Conversion failed"}},
      {"a stopped conversion says nothing more",
       {{S::Start}, {S::Show, 25}, {S::Stop}, {S::Show, 0}, {S::Fail}, {S::Return, 1}},
       {"Conversion progress 25%"}},
      {"a Resize inside a running one: the newer speaks afresh, the replaced one's return is silent",
       {{S::Start}, {S::Show, 45}, {S::Start}, {S::Show, 5}, {S::Show, 12}, {S::Return, 2}, {S::Return, 1}},
       {"Conversion progress 45%", "Conversion progress 12%", "Conversion finished"}},
      {"the next conversion counts its tenths afresh",
       {{S::Start}, {S::Show, 30}, {S::Return, 1}, {S::Start}, {S::Show, 0}, {S::Show, 30}, {S::Return, 2}},
       {"Conversion progress 30%", "Conversion finished", "Conversion progress 30%", "Conversion finished"}},
      {"nothing while no conversion runs",
       {{S::Show, 50}, {S::Fail}, {S::Return, 0}, {S::Start}, {S::Return, 1}, {S::Show, 60}, {S::Fail}},
       {"Conversion finished"}},
  };
  // Each row starts from a fresh ProgressSpeech, since speak makes its own.
  for (const SpeechCase& row : rows) EXPECT_EQ(speak(row.steps), row.said) << row.name;
}

}  // namespace
