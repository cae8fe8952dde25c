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
    owner_->Layout();
    owner_->ToolChanged(ChangeKind::Buttons);
  }
}

Toolbar::Toolbar(Form* form, const ControlDecl& decl) : Control(form, decl) { Toolbar::Reset(); }

Toolbar::~Toolbar() {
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
  if (!b->visible_) return UserResult::Refused("tool " + b->key_ + " is hidden");
  if (b->style_ == kToolSeparator) return UserResult::Refused("tool " + b->key_ + " is a separator");
  if (!b->enabled_) return UserResult::Refused("tool " + b->key_ + " is disabled");
  auto keep = buttons_[static_cast<size_t>(b->index_ - 1)];
  Point p{FormLeft() + b->left_ + b->width_ / 2, FormTop() + b->top_ + b->height_ / 2};
  if (GetForm()) GetForm()->SetMousePosition(p);
  Raise(OnButtonClick, *keep);
  return UserResult::Done();
}

}  // namespace qn::controls
