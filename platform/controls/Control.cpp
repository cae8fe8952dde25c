/*
 * Holds the state controls have in common and the checks that stand before focus changes and user
 * input. Setters store the new value before they notify the form, and a change of enabled or
 * visible also lets the form reconsider the focus. User actions start with CheckUser, while Guard
 * and StillLive carry them through handlers that may hide or unload the form.
 */
#include "platform/controls/Control.h"

#include "platform/Error.h"
#include "platform/controls/Form.h"

namespace qn::controls {

namespace {
bool HasFontByKind(Kind kind) { return kind != Kind::ImageList && kind != Kind::Menu; }
}  // namespace

Control::Control(Form* form, const ControlDecl& decl) : form_(form), decl_(decl) {
  Control::Reset();
}

Control::~Control() = default;

void Control::Reset() {
  enabled_ = !(decl_.flags & kDisabled);
  visible_ = !(decl_.flags & kHidden);
  place_ = decl_.place;
  // A declared index of -1 starts as 0 here.
  tab_index_ = decl_.tab_index < 0 ? 0 : decl_.tab_index;
  tab_stop_ = !(decl_.flags & kNoTabStop);
  // The row's own font wins over the form's, and a control without a form falls back to the
  // default Font.
  if (HasFontByKind(decl_.kind)) {
    if (decl_.font)
      font_ = decl_.font;
    else
      font_ = form_ ? form_->decl_.font : Font{};
  } else {
    font_.reset();
  }
}

void Control::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Notify(ChangeKind::Enabled);
  // The flag is already stored, so EffectivelyEnabled gives the new answer while the form decides
  // about the focus.
  if (form_) form_->FocusMayBeLost(*this);
  StateChanged();
}

void Control::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  Notify(ChangeKind::Visible);
  if (form_) form_->FocusMayBeLost(*this);
  StateChanged();
}

bool Control::EffectivelyEnabled() const {
  // One disabled frame anywhere up the chain is enough, whatever the control's own flag says.
  for (const Control* c = this; c; c = c->container_)
    if (!c->enabled_) return false;
  return true;
}

bool Control::EffectivelyVisible() const {
  for (const Control* c = this; c; c = c->container_)
    if (!c->visible_) return false;
  return true;
}

void Control::Move(double left, double top, double width, double height) {
  if (place_.left == left && place_.top == top && place_.width == width &&
      place_.height == height)
    return;
  place_ = {left, top, width, height};
  Notify(ChangeKind::Place);
}

double Control::FormLeft() const {
  // A control at 120 in a frame at 1000 gives 1120. The place of a menu is left out of the sum.
  double x = 0;
  for (const Control* c = this; c; c = c->container_)
    if (c->GetKind() != Kind::Menu) x += c->place_.left;
  return x;
}

double Control::FormTop() const {
  double y = 0;
  for (const Control* c = this; c; c = c->container_)
    if (c->GetKind() != Kind::Menu) y += c->place_.top;
  return y;
}

void Control::SetTabIndex(int index) {
  if (tab_index_ == index) return;
  tab_index_ = index;
  Notify(ChangeKind::TabIndex);
}

void Control::SetTabStop(bool stop) {
  if (tab_stop_ == stop) return;
  tab_stop_ = stop;
  Notify(ChangeKind::TabStop);
}

void Control::SetFont(const Font& font) {
  if (!font_) return;  // a control without a font keeps none
  font_ = font;
  Notify(ChangeKind::Font);
}

void Control::SetFocus() {
  // Everything is tested before the focus moves, so a failed call leaves it where it was.
  if (!form_ || !form_->IsShown() || !CanTakeFocus() || !EffectivelyEnabled() ||
      !EffectivelyVisible())
    throw qn::errors::InvalidArgument();
  form_->MoveFocus(this);
}

bool Control::HasFocus() const { return form_ && form_->active_ == this; }

UserResult Control::UserFocus() {
  if (auto r = CheckUser(); !r) return r;
  if (!CanTakeFocus() || !form_) return UserResult::Refused(Name() + " cannot take the focus");
  if (!HasFocus()) form_->MoveFocus(this);
  return UserResult::Done();
}

UserResult Control::CheckUser() const {
  // The form's refusal comes first, then hidden, then disabled, so a control that is both hidden
  // and disabled reports hidden.
  if (form_)
    if (auto r = form_->CheckUser(); !r) return r;
  if (!EffectivelyVisible()) return UserResult::Refused(Name() + " is hidden");
  if (!EffectivelyEnabled()) return UserResult::Refused(Name() + " is disabled");
  return UserResult::Done();
}

void Control::Notify(ChangeKind what) {
  if (form_) form_->Notify(this, what);
}

std::shared_ptr<Form> Control::Guard() const {
  // Locking the weak reference gives null, not an exception, when no shared_ptr owns the form.
  return form_ ? form_->weak_from_this().lock() : nullptr;
}

bool Control::StillLive() const {
  // This reads the form, so a caller that has run handlers must still hold the reference from
  // Guard. A control without a form always counts as live.
  return !form_ || (form_->IsShown() && EffectivelyVisible() && EffectivelyEnabled());
}

}  // namespace qn::controls
