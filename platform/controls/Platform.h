// The services a form needs from the platform it runs on: run a form modally
// and end that run, message boxes (a Platform is the message-box service the
// component installs), pop-up menus, letting pending events run, the mouse
// pointer, debug output, timers, hooks when a form is shown or hidden, and
// the room a drop-down's entries need.
//
// Which platform a form uses: the one set on the form (Form::SetPlatform),
// else the one of the form that owns its modal show, else the process-wide
// current platform (SetCurrentPlatform). Without any, a basic platform that
// has no user: a modal run closes the form at once (system close), boxes take
// their first button, pop-ups are dismissed, debug output goes to
// qn::sys::OutputDebugString.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/MessageBox.h"
#include "platform/controls/Timer.h"

namespace qn::controls {

class Control;
class Form;
class Menu;

struct Point {
  double x = 0;
  double y = 0;
};

// PopupMenu flags: alignment of the menu to the point, and the button that
// chooses entries.
inline constexpr int kPopupLeftAlign = 0;
inline constexpr int kPopupRightButton = 2;
inline constexpr int kPopupCenterAlign = 4;
inline constexpr int kPopupRightAlign = 8;

// Mouse pointers.
inline constexpr int kPointerDefault = 0;
inline constexpr int kPointerHourglass = 11;

class Platform : public qn::MessageBoxService {
 public:
  // Runs form modally; returns once it is hidden or unloaded. Called by
  // Form::Show(true) after the form is shown; nested runs are allowed.
  virtual void RunModal(Form& form) = 0;
  // The modal form was hidden or unloaded: its run should return.
  virtual void EndModal(Form& form) { (void)form; }
  // Pops menu (a menu of any form) up over form `over` at `at`, in over's
  // client twips (at_mouse: at the mouse position, which `at` then holds).
  // Returns once an entry was chosen (its Click raised through
  // Menu::UserChooseIn) or the menu was dismissed.
  virtual void PopupMenu(Form& over, Menu& menu, int flags, Point at, bool at_mouse) = 0;
  virtual void DoEvents() {}
  virtual void MousePointerChanged(Form& form, int pointer) {
    (void)form;
    (void)pointer;
  }
  virtual void DebugOutput(std::string_view text) = 0;
  virtual void FormShown(Form& form, bool modal) {
    (void)form;
    (void)modal;
  }
  virtual void FormHidden(Form& form) { (void)form; }
  // The width (twips) at which a drop-down shows its longest entry whole
  // while closed, in its font and with its picture; 0 where the platform
  // measures no text (the designed width then stands).
  virtual double ContentWidth(Control& control) {
    (void)control;
    return 0;
  }
  // Timers and the double-click interval (Timer.h). Unless a platform
  // overrides it, a manual clock that moves only through ManualClock().
  virtual TimerService& Timers() { return manual_timers_; }

 protected:
  ManualTimers& ManualClock() { return manual_timers_; }

 private:
  ManualTimers manual_timers_;
};

// The basic platform described above.
class BasicPlatform : public Platform {
 public:
  void RunModal(Form& form) override;
  void PopupMenu(Form&, Menu&, int, Point, bool) override {}
  void DebugOutput(std::string_view text) override;
  int32_t ShowMessageBox(const std::string& prompt, int32_t buttons,
                         const std::string& title) override;
};

Platform& CurrentPlatform();
// Returns the previous one (nullptr when the basic platform was in use).
std::shared_ptr<Platform> SetCurrentPlatform(std::shared_ptr<Platform> platform);

}  // namespace qn::controls
