// The state every control shares: name, kind, enabled, visible, place in
// twips (unrounded doubles, relative to the container: the form, or the frame
// the control sits in), tab index and tab stop, an optional font, and the
// back reference to its form.
//
// Events are plain std::function members (OnGotFocus, OnClick...), one per
// event, set by the form's code. Before a control raises an event it takes a
// strong reference to its form and keeps it until the handler returns, so a
// handler may unload the form or drop every outside reference to it.
//
// Code-side setters (SetEnabled, SetFocus, SetListIndex...) are separate from
// the user actions (User...), which go through the path real input takes and
// refuse what a user could not do: a hidden or disabled control (or one in a
// hidden or disabled frame), a form that is not shown, or a form under another
// modal form. A refused action changes nothing.
//
// Focus: only buttons, text boxes, combos, image combos, list views and
// toolbars take the focus; SetFocus on any other control, on a disabled or
// hidden one, or on a form that is not shown fails with error 5. Disabling or
// hiding the control that has the focus takes the focus away (LostFocus).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/controls/Declaration.h"
#include "platform/controls/Observer.h"
#include "platform/controls/UserResult.h"

namespace qn::controls {

class Form;

// Mouse buttons and shift states of the mouse events.
inline constexpr int kLeftButton = 1;
inline constexpr int kRightButton = 2;
inline constexpr int kMiddleButton = 4;
inline constexpr int kShiftMask = 1;
inline constexpr int kCtrlMask = 2;
inline constexpr int kAltMask = 4;

// Key codes of the keyboard events (KeyDown, KeyUp), those of desktop
// keyboards. A typed letter or digit is its upper-case ASCII code; any other
// typed character is kKeyOther.
inline constexpr int kKeyOther = 0;
inline constexpr int kKeyBack = 8;
inline constexpr int kKeySpace = 32;
inline constexpr int kKeyDelete = 46;
inline constexpr int kKeyPageUp = 33;
inline constexpr int kKeyPageDown = 34;
inline constexpr int kKeyEnd = 35;
inline constexpr int kKeyHome = 36;
inline constexpr int kKeyUp = 38;
inline constexpr int kKeyDown = 40;
inline constexpr int kKeyF2 = 113;

class Control {
 public:
  // form may be null for a control used on its own (then no guard, no focus).
  Control(Form* form, const ControlDecl& decl);
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  Kind GetKind() const { return decl_.kind; }
  const std::string& Name() const { return decl_.name; }
  Form* GetForm() const { return form_; }
  // The frame this control sits in (or the parent menu of a menu entry).
  Control* Container() const { return container_; }
  const ControlDecl& Declaration() const { return decl_; }

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  // Enabled and visible, and so is every frame around it.
  bool EffectivelyEnabled() const;
  bool EffectivelyVisible() const;

  double Left() const { return place_.left; }
  double Top() const { return place_.top; }
  double Width() const { return place_.width; }
  double Height() const { return place_.height; }
  void SetLeft(double v) { Move(v, place_.top, place_.width, place_.height); }
  void SetTop(double v) { Move(place_.left, v, place_.width, place_.height); }
  void SetWidth(double v) { Move(place_.left, place_.top, v, place_.height); }
  void SetHeight(double v) { Move(place_.left, place_.top, place_.width, v); }
  void Move(double left, double top, double width, double height);
  // Left and top in the form's client coordinates (frames added up).
  double FormLeft() const;
  double FormTop() const;

  int TabIndex() const { return tab_index_; }
  void SetTabIndex(int index);
  bool TabStop() const { return tab_stop_; }
  void SetTabStop(bool stop);

  // nullptr for controls without a font (image lists, menus). Changes made
  // through the pointer are seen by the renderer only after NotifyFont().
  Font* GetFont() { return font_ ? &*font_ : nullptr; }
  void SetFont(const Font& font);
  void NotifyFont() { Notify(ChangeKind::Font); }

  virtual bool CanTakeFocus() const { return false; }
  // An in-place editor of this control is open (a list's label editor).
  virtual bool HasOpenEditor() const { return false; }
  // Code-side focus; error 5 when the control cannot have it now.
  void SetFocus();
  bool HasFocus() const;
  // The user gives this control the focus (click, Tab).
  UserResult UserFocus();

  std::function<void()> OnGotFocus;
  std::function<void()> OnLostFocus;

  // Back to the declared state, without events (used by the form's unload).
  virtual void Reset();
  // Whether the control would take user input now; the reason when not.
  UserResult CheckUser() const;

 protected:
  void Notify(ChangeKind what);
  // A strong reference to the form for the duration of an event.
  std::shared_ptr<Form> Guard() const;
  // Still able to go on with a multi-step user action (the form may have
  // been hidden or unloaded by a handler on the way).
  bool StillLive() const;

  // Hooks: the focus is about to leave this control for `to` (nullptr: for
  // no control, as when this one is disabled or hidden); the focus has just
  // come to this control (before its GotFocus); enabled or visible changed
  // (of this control or a frame around it). LosingFocus may raise events; if
  // a handler moves the focus itself, the move that called it is dropped.
  virtual void LosingFocus(Control* to) { (void)to; }
  virtual void FocusArrived() {}
  virtual void StateChanged() {}

  template <class Fn, class... Args>
  void Raise(const Fn& handler, Args&&... args) const {
    if (!handler) return;
    auto keep = Guard();
    Fn copy = handler;  // the handler may replace itself
    copy(std::forward<Args>(args)...);
  }

 private:
  friend class Form;
  void RaiseGotFocus() { Raise(OnGotFocus); }
  void RaiseLostFocus() { Raise(OnLostFocus); }

  Form* form_;
  const ControlDecl decl_;
  Control* container_ = nullptr;
  bool enabled_ = true;
  bool visible_ = true;
  Place place_;
  int tab_index_ = 0;
  bool tab_stop_ = true;
  std::optional<Font> font_;
};

}  // namespace qn::controls
