/*
 * Manages a row of tools, their layout, clicks and the keyboard highlight. Tools live in buttons_
 * in display order, and by_key_ indexes the same objects by key. Changes to a tool come back
 * through ToolChanged, which notifies observers and moves the highlight off a tool that can no
 * longer be pressed. Mouse clicks and keys both end in Press, which makes the final checks and
 * raises OnButtonClick.
 */
#include "platform/controls/Toolbar.h"

#include "platform/controls/Errors.h"
#include "platform/controls/Form.h"
#include "platform/controls/ImageList.h"

namespace qn::controls {

void ToolButton::SetToolTipText(std::string text) {
  tool_tip_ = std::move(text);
  if (owner_) owner_->ToolChanged(ChangeKind::Buttons);
}

void ToolButton::SetImage(std::string key) {
  // Checked before the assignment, so a key that makes the check throw leaves the old image in
  // place. A tool without an owner takes any key.
  if (owner_) CheckImageKey(owner_->images_, key);
  image_ = std::move(key);
  if (owner_) owner_->ToolChanged(ChangeKind::Buttons);
}

void ToolButton::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (owner_) owner_->ToolChanged(ChangeKind::Buttons);
}

void ToolButton::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  if (owner_) {
    // Hiding or showing a tool shifts those to its right, so places are recomputed before
    // observers are told to read them.
    owner_->Layout();
    owner_->ToolChanged(ChangeKind::Buttons);
  }
}

Toolbar::Toolbar(Form* form, const ControlDecl& decl) : Control(form, decl) { Toolbar::Reset(); }

Toolbar::~Toolbar() {
  // A tool can outlive the toolbar while someone still shares it, as Press does; clearing owner_
  // keeps its setters from calling into a destroyed toolbar.
  for (auto& b : buttons_) b->owner_ = nullptr;
}

void Toolbar::Reset() {
  Control::Reset();
  Clear();
  for (const auto& it : Declaration().items) {
    ToolButton& b = Add(it.key, it.text, {}, it.style);
    b.image_ = it.image;  // image lists are attached by code after load
    b.enabled_ = it.enabled;
  }
}

ToolButton& Toolbar::Add(std::string key, std::string tool_tip, std::string image, int style) {
  // Both checks come before any change, so a throw leaves the toolbar as it was. Empty keys may
  // repeat; such tools are reachable by position only.
  if (!key.empty() && by_key_.count(key)) throw errors::KeyNotUnique();
  CheckImageKey(images_, image);
  auto b = std::make_shared<ToolButton>();
  b->owner_ = this;
  b->index_ = Count() + 1;
  b->key_ = std::move(key);
  b->tool_tip_ = std::move(tool_tip);
  b->image_ = std::move(image);
  b->style_ = style;
  buttons_.push_back(b);
  // The map's key is a view into the tool's own key_, not into the moved-from parameter. It stays
  // valid because key_ is not changed after Add, and growth of buttons_ moves the pointers, not
  // the tools.
  if (!b->key_.empty()) by_key_.emplace(b->key_, b.get());
  Layout();
  Notify(ChangeKind::Buttons);
  return *b;
}

ToolButton& Toolbar::Item(int index) const {
  if (index < 1 || index > Count()) throw errors::IndexOutOfBounds();
  return *buttons_[static_cast<size_t>(index - 1)];
}

ToolButton& Toolbar::Item(std::string_view key) const {
  ToolButton* b = Find(key);
  if (!b) throw errors::ElementNotFound();
  return *b;
}

ToolButton* Toolbar::Find(std::string_view key) const {
  auto it = by_key_.find(key);
  return it == by_key_.end() ? nullptr : it->second;
}

void Toolbar::Clear() {
  // Both are positions in buttons_ and would point past its end once it is emptied.
  highlight_ = last_highlight_ = 0;
  for (auto& b : buttons_) b->owner_ = nullptr;
  buttons_.clear();
  by_key_.clear();
  Notify(ChangeKind::Buttons);
}

void Toolbar::SetButtonSize(double width, double height) {
  button_width_ = width;
  button_height_ = height;
  Layout();
  Notify(ChangeKind::Buttons);
}

void Toolbar::Layout() {
  double x = 0;
  for (auto& b : buttons_) {
    // With the default width of 345, a button, a separator and a button start at 0, 345 and 465. A
    // hidden tool gets width 0, so the next one starts at the same x.
    double w = b->style_ == kToolSeparator ? 120 : button_width_;
    b->left_ = x;
    b->top_ = 0;
    b->width_ = b->visible_ ? w : 0;
    b->height_ = button_height_;
    x += b->width_;
  }
}

UserResult Toolbar::UserClickButton(std::string_view key) {
  if (auto r = CheckUser(); !r) return r;
  ToolButton* b = Find(key);
  if (!b) return UserResult::Refused(Name() + " has no tool \"" + std::string(key) + "\"");
  return Press(*b, /*from_mouse=*/true);
}

UserResult Toolbar::Press(ToolButton& tool, bool from_mouse) {
  if (!tool.visible_) return UserResult::Refused("tool " + tool.key_ + " is hidden");
  if (tool.style_ == kToolSeparator) return UserResult::Refused("tool " + tool.key_ + " is a separator");
  if (!tool.enabled_) return UserResult::Refused("tool " + tool.key_ + " is disabled");
  // The handler may clear the toolbar; this shared pointer keeps the tool passed to it alive until
  // the handler returns.
  auto keep = buttons_[static_cast<size_t>(tool.index_ - 1)];
  if (from_mouse && GetForm()) {
    // Centre of the tool in form coordinates: toolbar at 100, tool at 345 with width 345 gives x =
    // 617.5.
    Point p{FormLeft() + tool.left_ + tool.width_ / 2, FormTop() + tool.top_ + tool.height_ / 2};
    GetForm()->SetMousePosition(p);
  }
  Raise(OnButtonClick, *keep);
  return UserResult::Done();
}

// ---- keyboard ----

bool Toolbar::Pressable(const ToolButton& b) {
  return b.visible_ && b.enabled_ && b.style_ != kToolSeparator;
}

int Toolbar::NextPressable(int from, int step) const {
  // A start outside 1..Count() skips the loop and gives 0, so callers may pass the neighbour of
  // the first or last tool unchecked.
  for (int i = from; i >= 1 && i <= Count(); i += step)
    if (Pressable(*buttons_[static_cast<size_t>(i - 1)])) return i;
  return 0;
}

ToolButton* Toolbar::Highlighted() const {
  return highlight_ ? buttons_[static_cast<size_t>(highlight_ - 1)].get() : nullptr;
}

void Toolbar::SetHighlight(int index) {
  if (index == highlight_) return;
  highlight_ = index;
  // Only a real position is remembered. Losing the focus sets the highlight to 0 but keeps
  // last_highlight_ for FocusArrived.
  if (index) last_highlight_ = index;
  Notify(ChangeKind::Highlight);
}

void Toolbar::FocusArrived() {
  int at = last_highlight_ && last_highlight_ <= Count() &&
                   Pressable(*buttons_[static_cast<size_t>(last_highlight_ - 1)])
               ? last_highlight_
               : NextPressable(1, +1);
  SetHighlight(at);
}

void Toolbar::LosingFocus(Control*) { SetHighlight(0); }

void Toolbar::ToolChanged(ChangeKind what) {
  Notify(what);
  if (highlight_ && !Pressable(*buttons_[static_cast<size_t>(highlight_ - 1)])) {
    // Looks right first, then left: if tool 3 of 5 is disabled, the order tried is 4, 5, 2, 1. If
    // none qualifies, the highlight becomes 0.
    int next = NextPressable(highlight_ + 1, +1);
    SetHighlight(next ? next : NextPressable(highlight_ - 1, -1));
  } else if (!highlight_ && HasFocus()) {
    FocusArrived();  // a tool became pressable while the toolbar had none
  }
}

UserResult Toolbar::UserToolKey(ToolKey key) {
  if (auto r = CheckUser(); !r) return r;
  if (GetForm() && !HasFocus()) return UserResult::Refused(Name() + " does not have the focus");
  if (!highlight_) return UserResult::Refused(Name() + " has no tool that can be pressed");
  switch (key) {
    case ToolKey::Left:
      // 0 means no pressable tool lies on that side; the highlight then stays put and the key
      // still counts as done.
      if (int i = NextPressable(highlight_ - 1, -1)) SetHighlight(i);
      return UserResult::Done();
    case ToolKey::Right:
      if (int i = NextPressable(highlight_ + 1, +1)) SetHighlight(i);
      return UserResult::Done();
    case ToolKey::Home:
      SetHighlight(NextPressable(1, +1));
      return UserResult::Done();
    case ToolKey::End:
      SetHighlight(NextPressable(Count(), -1));
      return UserResult::Done();
    case ToolKey::Space:
      return Press(*Highlighted(), /*from_mouse=*/false);
    case ToolKey::Down:
      if (Highlighted()->style_ != kToolDropDown)
        return UserResult::Refused("tool " + Highlighted()->key_ + " opens no menu");
      return Press(*Highlighted(), /*from_mouse=*/false);
  }
  return UserResult::Refused("unknown key");
}

}  // namespace qn::controls
