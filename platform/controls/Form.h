// A form: a window declared as data (Declaration.h), owning its controls.
//
// Ownership. A form is always held by std::shared_ptr, made by
// Form::Create<T>(args...), which constructs T and then raises Initialize.
// Terminate is raised when the last reference goes, just before the object is
// destroyed (shared_from_this no longer works then). Controls are created once
// with the form and stay valid for the form object's whole life; every event
// a control raises holds a strong reference to the form until its handler
// returns, and so does a modal Show, so a handler may unload the form or drop
// every outside reference to it.
//
// Life cycle. Load is raised on first use: Show, a lookup by name (Find, Get),
// or EnsureLoaded(), which the form's own members call before touching its
// controls. Show raises, in order: Load (if not loaded), Resize, Activate, and
// gives the focus to the first control in tab order; a modal show then runs
// the platform's modal loop, which returns once the form is hidden or
// unloaded, and the owner (still shown) is activated again. Resize is raised
// whenever the outer size of a loaded form changes (a handler may change it
// again, which raises Resize again). Unload raises QueryUnload(cancel, mode)
// and Unload(cancel); unless cancelled it hides the form and puts every
// control back to its declared state (items and rows cleared, captions,
// places, texts, enabled and visible restored); the next use loads it again.
// The system close command (Alt+F4) is QueryUnload with kUnloadFormControlMenu,
// then Unload.
//
// Size. Width and Height are the outer size; ScaleWidth and ScaleHeight the
// client area, 120 twips narrower and 405 twips lower.
//
// Focus. One active control; every change raises LostFocus on the old one and
// then GotFocus on the new one. Tab and Shift+Tab follow TabIndex over the
// controls that can take the focus now (visible, enabled, tab stop).
//
// Keys. Enter presses the focused button, or else the default button when it
// is enabled and visible; Escape presses the cancel button likewise. While a
// list's label editor is open, Enter ends the edit and Escape abandons it.
//
// User actions are refused while the form is not shown, and while another
// modal form is open above it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Error.h"
#include "platform/controls/Control.h"
#include "platform/controls/Declaration.h"
#include "platform/controls/Observer.h"
#include "platform/controls/Platform.h"
#include "platform/controls/UserResult.h"

namespace qn::controls {

class Menu;

// Unload modes of QueryUnload.
inline constexpr int kUnloadFormControlMenu = 0;
inline constexpr int kUnloadFormCode = 1;
inline constexpr int kUnloadAppWindows = 2;
inline constexpr int kUnloadAppTaskManager = 3;
inline constexpr int kUnloadFormOwner = 5;

// Non-client allowance: outer size minus client size.
inline constexpr double kFrameWidth = 120;
inline constexpr double kFrameHeight = 405;

enum class Key { Enter, Escape, Tab, ShiftTab, AltF4 };

class Form : public std::enable_shared_from_this<Form> {
 public:
  explicit Form(FormDecl decl);
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  template <class T, class... Args>
  static std::shared_ptr<T> Create(Args&&... args) {
    std::shared_ptr<T> form(new T(std::forward<Args>(args)...), [](T* p) {
      p->RaiseTerminate();
      delete p;
    });
    form->RaiseInitialize();
    return form;
  }

  const std::string& Name() const { return decl_.name; }
  // How the form's window is framed, and its designed client size (twips).
  const WindowStyle& Style() const { return decl_.style; }
  double DesignedWidth() const { return decl_.client_width; }
  double DesignedHeight() const { return decl_.client_height; }

  // Controls, in declaration order (menus and image lists included). Does not
  // load the form.
  const std::vector<Control*>& Controls() const { return order_; }
  // For the form's own code (its constructor): the control named name as a T,
  // without loading. Error 5 when absent or of another kind.
  template <class T = Control>
  T& Bind(std::string_view name) {
    T* c = dynamic_cast<T*>(Lookup(name));
    if (!c) throw qn::Error(qn::errors::kInvalidArgument, "No control " + std::string(name));
    return *c;
  }
  // Lookup by name (loads the form): nullptr when absent or not a T.
  template <class T = Control>
  T* Find(std::string_view name) {
    EnsureLoaded();
    return dynamic_cast<T*>(Lookup(name));
  }
  // Lookup by name (loads the form); error 5 when absent or not a T.
  template <class T = Control>
  T& Get(std::string_view name) {
    EnsureLoaded();
    return Bind<T>(name);
  }

  // Life cycle.
  bool IsLoaded() const { return loaded_; }
  void EnsureLoaded();
  void Show(bool modal = false, Form* owner = nullptr);
  void Hide();
  void Unload() { Unload(kUnloadFormCode); }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool IsShown() const { return loaded_ && visible_; }
  // True while a modal show of this form runs.
  bool IsModal() const { return modal_depth_ > 0; }
  // The form this one was shown modally over, while that show runs (held
  // weakly: an owner may go away under its modal child).
  std::shared_ptr<Form> Owner() const { return owner_.lock(); }

  // Properties.
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);
  double Left() const { return left_; }
  double Top() const { return top_; }
  double Width() const { return width_; }
  double Height() const { return height_; }
  void SetWidth(double width) { Move(left_, top_, width, height_); }
  void SetHeight(double height) { Move(left_, top_, width_, height); }
  void Move(double left, double top, double width, double height);
  double ScaleWidth() const { return width_ - kFrameWidth; }
  double ScaleHeight() const { return height_ - kFrameHeight; }
  int MousePointer() const { return mouse_pointer_; }
  void SetMousePointer(int pointer);
  // The last point where the user's mouse acted, in client twips.
  Point MousePosition() const { return mouse_; }
  void SetMousePosition(Point p) { mouse_ = p; }

  Control* ActiveControl() const { return active_; }

  // Pops a menu (of this or any form) up over this form at x, y (client
  // twips), or at the mouse position when no point is given.
  void PopupMenu(Menu& menu, int flags = 0, std::optional<double> x = std::nullopt,
                 std::optional<double> y = std::nullopt);

  Platform& GetPlatform() const;
  void SetPlatform(std::shared_ptr<Platform> platform) { platform_ = std::move(platform); }

  // User actions.
  UserResult CheckUser() const;
  UserResult UserKey(Key key);
  UserResult UserResize(double width, double height);
  UserResult UserClose() { return UserKey(Key::AltF4); }
  // The system close command from the platform (no user checks): QueryUnload
  // with kUnloadFormControlMenu, then Unload. True when the form unloaded.
  bool SystemClose() { return Unload(kUnloadFormControlMenu); }

  // Observers of every change of the form and its controls.
  int Observe(Observer observer) { return observers_.Add(std::move(observer)); }
  void Unobserve(int id) { observers_.Remove(id); }

  // Events.
  std::function<void()> OnInitialize;
  std::function<void()> OnLoad;
  std::function<void()> OnActivate;
  std::function<void()> OnResize;
  std::function<void(bool& cancel, int unload_mode)> OnQueryUnload;
  std::function<void(bool& cancel)> OnUnload;
  std::function<void()> OnTerminate;

 protected:
  // Unloads with the given mode; true when the form was unloaded.
  bool Unload(int unload_mode);

 private:
  friend class Control;
  Control* Lookup(std::string_view name) const;
  void RaiseInitialize();
  void RaiseTerminate();
  template <class Fn, class... Args>
  void Raise(const Fn& handler, Args&&... args) {
    if (!handler) return;
    auto keep = weak_from_this().lock();
    Fn copy = handler;
    copy(std::forward<Args>(args)...);
  }
  void Notify(Control* control, ChangeKind what) {
    observers_.Notify({this, control, what});
  }
  // Focus plumbing for the controls.
  void MoveFocus(Control* to);
  void FocusMayBeLost(Control& control);
  std::vector<Control*> TabOrder() const;
  Control* FirstInTabOrder() const;
  void ResetControls();

  FormDecl decl_;
  std::vector<std::unique_ptr<Control>> controls_;
  std::vector<Control*> order_;
  std::unordered_map<std::string, Control*> by_name_;  // folded names
  std::shared_ptr<Platform> platform_;
  std::weak_ptr<Form> owner_;
  std::string caption_;
  double left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  int mouse_pointer_ = kPointerDefault;
  Point mouse_;
  Control* active_ = nullptr;
  bool loaded_ = false;
  bool visible_ = false;
  bool unloading_ = false;
  bool resized_since_load_ = false;
  int modal_depth_ = 0;
  ObserverList observers_;
};

}  // namespace qn::controls
