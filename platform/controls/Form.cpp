/*
 * Builds a window and its controls from a declaration, then drives loading, showing, modal runs,
 * focus, keys and unloading. Handlers run in the middle of these steps and may hide, unload or
 * refocus the form, so state is set before they are raised and tested again afterwards. Show loads
 * on demand and, when modal, puts the form on a shared stack while the platform's loop runs;
 * CheckUser reads that stack to refuse input to forms underneath. Unload undoes all this except
 * the position, leaving the same control objects ready for the next load.
 */
#include "platform/controls/Form.h"

#include <algorithm>

#include "platform/Scope.h"
#include "platform/controls/CommandButton.h"
#include "platform/controls/ComboBox.h"
#include "platform/controls/Errors.h"
#include "platform/controls/ImageCombo.h"
#include "platform/controls/ImageList.h"
#include "platform/controls/Label.h"
#include "platform/controls/ListView.h"
#include "platform/controls/Menu.h"
#include "platform/controls/TextBox.h"
#include "platform/controls/Toolbar.h"
#include "platform/text.h"

namespace qn::controls {

namespace {

// Modal shows under way, innermost last. A form under a shown modal form
// takes no user input.
std::vector<Form*>& ModalStack() {
  // Raw pointers suffice because Show holds a strong reference to its form until after the entry
  // is removed.
  static std::vector<Form*> stack;
  return stack;
}

std::unique_ptr<Control> MakeControl(Form* form, const ControlDecl& d) {
  switch (d.kind) {
    case Kind::Label: return std::make_unique<Label>(form, d);
    case Kind::Frame: return std::make_unique<Frame>(form, d);
    case Kind::CommandButton: return std::make_unique<CommandButton>(form, d);
    case Kind::TextBox: return std::make_unique<TextBox>(form, d);
    case Kind::ComboBox: return std::make_unique<ComboBox>(form, d);
    case Kind::ImageCombo: return std::make_unique<ImageCombo>(form, d);
    case Kind::ImageList: return std::make_unique<ImageList>(form, d);
    case Kind::ListView: return std::make_unique<ListView>(form, d);
    case Kind::Toolbar: return std::make_unique<Toolbar>(form, d);
    case Kind::Menu: return std::make_unique<Menu>(form, d);
  }
  // Reached only by a kind that has no case above; the throw makes the form's constructor fail.
  throw qn::errors::InvalidArgument();
}

}  // namespace

Form::Form(FormDecl decl) : decl_(std::move(decl)) {
  // Rows without a tab index follow the declared ones, in row order.
  int next = 0;
  // Tab indexes 0, -1, 4, -1 give next = 5, so the two undeclared rows become 5 and 6.
  for (const auto& d : decl_.controls) next = std::max(next, d.tab_index + 1);
  for (auto& d : decl_.controls)
    if (d.tab_index < 0) d.tab_index = next++;

  for (const auto& d : decl_.controls) {
    std::string folded = qn::text::FoldCase(d.name);
    // The comparison uses folded names, so two names that differ only in case count as duplicates.
    if (by_name_.count(folded)) throw qn::Error(qn::errors::kDuplicateKey, "Control " + d.name + " declared twice");
    controls_.push_back(MakeControl(this, d));
    order_.push_back(controls_.back().get());
    by_name_.emplace(std::move(folded), controls_.back().get());
  }
  // Containers are resolved in a second pass because a parent may be declared after its child.
  for (Control* c : order_) {
    const std::string& parent = c->Declaration().parent;
    if (parent.empty()) continue;
    Control* p = Lookup(parent);
    bool ok = c->GetKind() == Kind::Menu ? p && p->GetKind() == Kind::Menu
                                         : p && p->GetKind() == Kind::Frame;
    if (!ok) throw qn::Error(qn::errors::kInvalidArgument, "Control " + c->Name() + ": no container " + parent);
    c->container_ = p;
    // The cast holds because the check above lets only a menu have a menu as its container.
    if (auto* m = dynamic_cast<Menu*>(p)) m->entries_.push_back(static_cast<Menu*>(c));
  }
  caption_ = decl_.caption;
  width_ = decl_.client_width + kFrameWidth;
  height_ = decl_.client_height + kFrameHeight;
}

Form::~Form() = default;

Control* Form::Lookup(std::string_view name) const {
  auto it = by_name_.find(qn::text::FoldCase(name));
  return it == by_name_.end() ? nullptr : it->second;
}

void Form::RaiseInitialize() { Raise(OnInitialize); }

// Runs from the deleter, when no strong reference can be taken any more. The handler is copied so
// that assigning OnTerminate inside it does not destroy the function being run.
void Form::RaiseTerminate() {
  if (!OnTerminate) return;
  auto handler = OnTerminate;
  handler();
}

void Form::EnsureLoaded() {
  if (loaded_) return;
  // Set before Load is raised, so a Find or Get in the Load handler does not load the form again.
  loaded_ = true;
  resized_since_load_ = false;
  Notify(nullptr, ChangeKind::Loaded);
  Raise(OnLoad);
}

void Form::Show(bool modal, Form* owner) {
  auto self = shared_from_this();
  EnsureLoaded();
  if (!loaded_) return;  // the Load handler unloaded it
  // Tested after loading, so a Load handler that shows the form itself makes the modal show fail
  // here.
  if (modal && visible_) throw errors::AlreadyShown();
  if (modal) {
    owner_ = owner ? owner->weak_from_this() : std::weak_ptr<Form>();
    if (owner) {
      // Centres the form on its owner: owner left 1000 and width 6000 with own width 4000 gives
      // 1000 + 2000 / 2 = 2000. A form larger than its owner sticks out equally on both sides.
      left_ = owner->left_ + (owner->width_ - width_) / 2;
      top_ = owner->top_ + (owner->height_ - height_) / 2;
    }
  }
  if (!visible_) {
    visible_ = true;
    Notify(nullptr, ChangeKind::Visible);
    GetPlatform().FormShown(*this, modal);
    // Only the first show after a load raises Resize here; showing again after Hide does not.
    if (!resized_since_load_) {
      resized_since_load_ = true;
      Raise(OnResize);
    }
    if (!IsShown()) return;
    Raise(OnActivate);
    if (!IsShown()) return;
    // Hide leaves active_ alone, and the Activate handler may have set it, so a control that can
    // still hold the focus keeps it.
    bool keep = active_ && active_->CanTakeFocus() && active_->EffectivelyEnabled() &&
                active_->EffectivelyVisible();
    if (!keep) {
      active_ = nullptr;
      if (Control* first = FirstInTabOrder()) MoveFocus(first);
    }
  }
  if (!modal || !IsShown()) return;

  ++modal_depth_;
  ModalStack().push_back(this);
  // The destructor also cleans up if the loop or a handler throws. It searches from the top, since
  // this form need not be last; std::next(it).base() turns the reverse iterator into a forward one
  // at the same element.
  struct Pop {
    Form* f;
    ~Pop() {
      auto& s = ModalStack();
      if (auto it = std::find(s.rbegin(), s.rend(), f); it != s.rend()) s.erase(std::next(it).base());
      --f->modal_depth_;
    }
  } pop{this};
  Platform& platform = GetPlatform();
  platform.RunModal(*this);
  // The owner is locked before owner_ is cleared, so Owner() is already empty when the owner's
  // Activate handler runs.
  std::shared_ptr<Form> was_owner = owner_.lock();
  owner_.reset();
  if (was_owner && was_owner->IsShown()) was_owner->Raise(was_owner->OnActivate);
}

void Form::Hide() {
  if (!loaded_ || !visible_) return;
  auto self = weak_from_this().lock();
  visible_ = false;
  Notify(nullptr, ChangeKind::Visible);
  GetPlatform().FormHidden(*this);
  // Ends the loop that Show is waiting in; without it a hidden modal form would keep RunModal
  // going.
  if (modal_depth_ > 0) GetPlatform().EndModal(*this);
}

void Form::SetVisible(bool visible) {
  if (visible)
    Show(false);
  else
    Hide();
}

bool Form::Unload(int unload_mode) {
  if (!loaded_ || unloading_) return false;
  auto self = weak_from_this().lock();
  // Calling Unload again from a handler returns false at once instead of raising the events twice.
  ScopedFlag unloading(unloading_);
  bool cancel = false;
  Raise(OnQueryUnload, cancel, unload_mode);
  if (cancel || !loaded_) return false;
  Raise(OnUnload, cancel);
  if (cancel || !loaded_) return false;
  // The platform still sees the form as it was (owner, modal state) here.
  Platform& platform = GetPlatform();
  // Remembered before the flags are cleared, so FormHidden is called only for a form that was on
  // screen.
  bool was_visible = visible_;
  visible_ = false;
  loaded_ = false;
  // Cleared directly rather than through MoveFocus, so unloading raises no LostFocus.
  active_ = nullptr;
  ResetControls();
  // left_ and top_ are not restored, so the form next appears where it last was.
  caption_ = decl_.caption;
  width_ = decl_.client_width + kFrameWidth;
  height_ = decl_.client_height + kFrameHeight;
  mouse_pointer_ = kPointerDefault;
  Notify(nullptr, ChangeKind::Loaded);
  if (was_visible) platform.FormHidden(*this);
  if (modal_depth_ > 0) platform.EndModal(*this);
  return true;
}

void Form::ResetControls() {
  for (Control* c : order_) {
    c->Reset();
    Notify(c, ChangeKind::Reset);
  }
}

void Form::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  Notify(nullptr, ChangeKind::Caption);
}

void Form::Move(double left, double top, double width, double height) {
  bool resized = width != width_ || height != height_;
  // Stops a Resize handler that sets the same size again from recursing without end.
  if (!resized && left == left_ && top == top_) return;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  Notify(nullptr, ChangeKind::Place);
  if (resized && loaded_) Raise(OnResize);
}

void Form::SetMousePointer(int pointer) {
  if (pointer == mouse_pointer_) return;
  mouse_pointer_ = pointer;
  Notify(nullptr, ChangeKind::MousePointer);
  GetPlatform().MousePointerChanged(*this, pointer);
}

void Form::PopupMenu(Menu& menu, int flags, std::optional<double> x, std::optional<double> y) {
  auto self = weak_from_this().lock();
  EnsureLoaded();
  Form* holder = menu.GetForm();
  // The menu may belong to another form, which is kept alive and loaded while its menu is up.
  auto keep_holder = holder ? holder->weak_from_this().lock() : nullptr;
  if (holder) holder->EnsureLoaded();
  // Both coordinates are needed: x = 100 without y falls back to the mouse position for both.
  bool at_mouse = !x || !y;
  Point at = at_mouse ? mouse_ : Point{*x, *y};
  GetPlatform().PopupMenu(*this, menu, flags, at, at_mouse);
}

// A modal form without a platform of its own uses its owner's, followed up the chain of owners,
// before the current one.
Platform& Form::GetPlatform() const {
  if (platform_) return *platform_;
  if (auto owner = owner_.lock()) return owner->GetPlatform();
  return CurrentPlatform();
}

UserResult Form::CheckUser() const {
  if (!loaded_) return UserResult::Refused(Name() + " is not loaded");
  if (!visible_) return UserResult::Refused(Name() + " is not shown");
  const auto& stack = ModalStack();
  // Walks from the innermost show outwards and stops at this form. With A then B on the stack, A
  // is refused while B is shown, and B passes at once. Hidden entries are skipped, as a form stays
  // listed until its Show returns.
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    if (*it == this) break;
    if ((*it)->IsShown()) return UserResult::Refused((*it)->Name() + " is open over " + Name());
  }
  return UserResult::Done();
}

// ---- focus ----

void Form::MoveFocus(Control* to) {
  // active_ changes before any event, so handlers and observers see the new control as active.
  if (active_ == to) return;
  auto self = weak_from_this().lock();
  Control* old = active_;
  if (old) {
    old->LosingFocus(to);
    // A handler run by the old control moved the focus, or left `to` unable
    // to take it: that move stands instead of this one.
    if (active_ != old) return;
    if (to && (!IsShown() || !to->CanTakeFocus() || !to->EffectivelyEnabled() ||
               !to->EffectivelyVisible()))
      return;
  }
  active_ = to;
  if (to) to->FocusArrived();
  Notify(nullptr, ChangeKind::Focus);
  if (old) old->RaiseLostFocus();
  // Skipped when the LostFocus handler moved the focus on, since that nested move raised its own
  // events.
  if (to && active_ == to) to->RaiseGotFocus();
}

void Form::FocusMayBeLost(Control& control) {
  if (!active_) return;
  bool inside = false;
  // Climbs the containers, so disabling or hiding a frame also takes the focus from a control
  // nested inside it.
  for (Control* c = active_; c; c = c->container_)
    if (c == &control) inside = true;
  if (inside && (!active_->EffectivelyEnabled() || !active_->EffectivelyVisible())) MoveFocus(nullptr);
}

std::vector<Control*> Form::TabOrder() const {
  std::vector<Control*> order;
  for (Control* c : order_)
    if (c->CanTakeFocus() && c->TabStop() && c->EffectivelyEnabled() && c->EffectivelyVisible())
      order.push_back(c);
  // The stable sort keeps controls with equal tab indexes in declaration order.
  std::stable_sort(order.begin(), order.end(),
                   [](Control* a, Control* b) { return a->TabIndex() < b->TabIndex(); });
  return order;
}

Control* Form::FirstInTabOrder() const {
  auto order = TabOrder();
  return order.empty() ? nullptr : order.front();
}

// ---- keys and user actions ----

UserResult Form::UserKey(Key key) {
  if (auto r = CheckUser(); !r) return r;
  auto self = weak_from_this().lock();
  auto* list = dynamic_cast<ListView*>(active_);
  bool editing = list && list->IsEditing();
  // Takes the first match in declaration order; a disabled or hidden button is passed over for a
  // later one.
  auto find_button = [&](bool default_button) -> CommandButton* {
    for (Control* c : order_)
      if (auto* b = dynamic_cast<CommandButton*>(c))
        if ((default_button ? b->Default() : b->Cancel()) && b->EffectivelyEnabled() &&
            b->EffectivelyVisible())
          return b;
    return nullptr;
  };
  switch (key) {
    case Key::Enter: {
      if (editing) return list->UserEndEdit();
      if (auto* focused = dynamic_cast<CommandButton*>(active_)) return focused->UserPressByKey();
      if (CommandButton* b = find_button(true)) return b->UserPressByKey();
      return UserResult::Refused(Name() + " has no enabled default button");
    }
    case Key::Escape: {
      if (editing) return list->UserAbandonEdit();
      if (CommandButton* b = find_button(false)) return b->UserPressByKey();
      return UserResult::Refused(Name() + " has no enabled cancel button");
    }
    case Key::Tab:
    case Key::ShiftTab: {
      auto order = TabOrder();
      if (order.empty()) return UserResult::Refused(Name() + " has no control to take the focus");
      auto it = std::find(order.begin(), order.end(), active_);
      size_t n = order.size();
      size_t next;
      // When the active control is not in the order, or there is none, Tab starts at the first and
      // Shift+Tab at the last.
      if (it == order.end())
        next = key == Key::Tab ? 0 : n - 1;
      else {
        size_t i = static_cast<size_t>(it - order.begin());
        // Adding n first keeps the unsigned value from wrapping below zero: with n = 3 and i = 0,
        // Shift+Tab gives (0 + 3 - 1) % 3 = 2.
        next = key == Key::Tab ? (i + 1) % n : (i + n - 1) % n;
      }
      MoveFocus(order[next]);
      return UserResult::Done();
    }
    case Key::AltF4:
      // The key counts as done even if a handler cancels the unload.
      SystemClose();
      return UserResult::Done();
  }
  return UserResult::Refused("unknown key");
}

UserResult Form::UserResize(double width, double height) {
  if (auto r = CheckUser(); !r) return r;
  if (width < 0 || height < 0) return UserResult::Refused("a window has no negative size");
  Move(left_, top_, width, height);
  return UserResult::Done();
}

}  // namespace qn::controls
