/*
 * Raises Click by three routes that differ in what comes first. SetValue(true) checks nothing,
 * UserPressByKey asks whether the user may act, and UserClick also moves the focus here when
 * needed, which can run other handlers before Click.
 */
#include "platform/controls/CommandButton.h"

#include "platform/controls/Form.h"

namespace qn::controls {

CommandButton::CommandButton(Form* form, const ControlDecl& decl) : Control(form, decl) {
  CommandButton::Reset();
}

void CommandButton::Reset() {
  Control::Reset();
  caption_ = Declaration().caption;
  default_ = Declaration().flags & kDefault;
  cancel_ = Declaration().flags & kCancel;
}

void CommandButton::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  Notify(ChangeKind::Caption);
}

void CommandButton::SetDefault(bool value) {
  default_ = value;
  Notify(ChangeKind::Default);
}

void CommandButton::SetCancel(bool value) {
  cancel_ = value;
  Notify(ChangeKind::Cancel);
}

void CommandButton::SetValue(bool pressed) {
  if (pressed) Raise(OnClick);
}

bool CommandButton::TakesFocusOnClick() const {
  // Without the flag or without a form, a click takes the focus. Otherwise only an open editor in
  // the focused control prevents it.
  if (!(Declaration().flags & kClickKeepsEditor) || !GetForm()) return true;
  Control* active = GetForm()->ActiveControl();
  return !(active && active->HasOpenEditor());
}

UserResult CommandButton::UserClick() {
  if (auto r = CheckUser(); !r) return r;
  // Held until the end because StillLive reads the form after handlers that may have dropped every
  // other reference to it.
  auto keep = Guard();
  if (GetForm() && !HasFocus() && TakesFocusOnClick()) {
    (void)UserFocus();
    // A focus handler may have hidden, disabled or unloaded things.
    if (!StillLive()) return UserResult::Done();
  }
  Raise(OnClick);
  return UserResult::Done();
}

UserResult CommandButton::UserPressByKey() {
  if (auto r = CheckUser(); !r) return r;
  Raise(OnClick);
  return UserResult::Done();
}

}  // namespace qn::controls
