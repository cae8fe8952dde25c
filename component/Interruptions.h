// The window's platform as the component hands it on: every service is the
// host's platform's own, and the component counts the ones during which the
// user is in the middle of something a refresh must not cut short: a
// pop-up menu, a message box, a modal form other than the window itself
// (the New Document dialog), and the window letting pending events run from
// inside its own handlers.
#pragma once

#include <memory>

#include "platform/controls/Platform.h"

namespace qn {

class InterruptionCounter : public controls::Platform {
 public:
  explicit InterruptionCounter(std::shared_ptr<controls::Platform> inner) : inner_(std::move(inner)) {}

  // The form whose modal run is the window's own and so no interruption.
  void SetMainForm(const controls::Form* form) { main_ = form; }
  // How many interruptions are open now (they nest).
  int Open() const { return open_; }
  controls::Platform& Inner() const { return *inner_; }
  // Where the window runs from now on (the next Display).
  void SetInner(std::shared_ptr<controls::Platform> inner) { inner_ = std::move(inner); }

  void RunModal(controls::Form& form) override;
  void EndModal(controls::Form& form) override { inner_->EndModal(form); }
  void PopupMenu(controls::Form& over, controls::Menu& menu, int flags, controls::Point at, bool at_mouse) override;
  void DoEvents() override;
  void MousePointerChanged(controls::Form& form, int pointer) override { inner_->MousePointerChanged(form, pointer); }
  void DebugOutput(std::string_view text) override { inner_->DebugOutput(text); }
  void FormShown(controls::Form& form, bool modal) override { inner_->FormShown(form, modal); }
  void FormHidden(controls::Form& form) override { inner_->FormHidden(form); }
  double ContentWidth(controls::Control& control) override { return inner_->ContentWidth(control); }
  int32_t ShowMessageBox(const std::string& prompt, int32_t buttons, const std::string& title) override;
  controls::TimerService& Timers() override { return inner_->Timers(); }

 private:
  std::shared_ptr<controls::Platform> inner_;
  const controls::Form* main_ = nullptr;
  int open_ = 0;
};

}  // namespace qn
