// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one way the window tests reach what is Form1's own. The controls and the
// state of the current video are lent out whole (they are declared once, in
// form1_parts.h); the handlers and queries a test drives directly are passed
// through here, run exactly as the window runs them.
//   kxtest::ui(form).tslide->setValue(3);
//   kxtest::state(form).flagvsize
//   kxtest::drive(form).Command9_Click();

#include <QString>

#include <cstdint>

#include "app/form1.h"
#include "preview/warm_grabber.h"

namespace kx {

class Form1TestAccess {
 public:
  explicit Form1TestAccess(Form1& form) : form_(form) {}

  Form1Controls& controls() const { return form_; }
  Form1State& state() const { return form_; }

  // Handlers, as their control's event runs them.
  void Form_QueryUnload() const { form_.Form_QueryUnload(); }
  void Form_Unload() const { form_.Form_Unload(); }
  void Form_Terminate() const { form_.Form_Terminate(); }
  void Command5_Click() const { form_.Command5_Click(); }
  void Command6_Click() const { form_.Command6_Click(); }
  void Command9_Click() const { form_.Command9_Click(); }
  void stop_Click() const { form_.stop_Click(); }
  void tslide_Click() const { form_.tslide_Click(); }
  void wslide_Click() const { form_.wslide_Click(); }
  void hslide_Click() const { form_.hslide_Click(); }
  void handresbt_Click() const { form_.handresbt_Click(); }
  void textreswcalc(std::int32_t value) const { form_.textreswcalc(value); }
  static void AddFilter(FileDialogState& dialog, const QString& description, const QString& pattern) {
    Form1::AddFilter(dialog, description, pattern);
  }

  // What the window knows of itself.
  const std::string& appFolder() const { return form_.appFolder(); }
  bool isClosing() const { return form_.isClosing(); }
  Form3* conversionHost() const { return form_.conversionHost(); }
  /// The time bar's grab server; 0 when none runs.
  pid_t warmGrabberPid() const { return form_.warm_ ? form_.warm_->pid() : 0; }

 private:
  Form1& form_;
};

}  // namespace kx
