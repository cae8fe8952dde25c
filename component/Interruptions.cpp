/*
 * Holds open_ raised for as long as a call that keeps the user busy runs inside the inner
 * platform, so nested calls add up in Open().
 */
#include "component/Interruptions.h"

#include "platform/Scope.h"

namespace qn {

void InterruptionCounter::RunModal(controls::Form& form) {
  // Returns before counting; otherwise Open() would stay above zero the whole time the window is
  // shown.
  if (&form == main_) return inner_->RunModal(form);
  ScopedCount open(open_);
  inner_->RunModal(form);
}

void InterruptionCounter::PopupMenu(controls::Form& over, controls::Menu& menu, int flags, controls::Point at,
                                    bool at_mouse) {
  ScopedCount open(open_);
  inner_->PopupMenu(over, menu, flags, at, at_mouse);
}

void InterruptionCounter::DoEvents() {
  ScopedCount open(open_);
  inner_->DoEvents();
}

int32_t InterruptionCounter::ShowMessageBox(const std::string& prompt, int32_t buttons, const std::string& title) {
  ScopedCount open(open_);
  return inner_->ShowMessageBox(prompt, buttons, title);
}

}  // namespace qn
