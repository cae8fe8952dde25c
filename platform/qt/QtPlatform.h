// The Qt6 Widgets platform: every shown form is drawn by a FormWindow, and
// the platform services are real Qt ones (a modal run blocks the host's other
// windows, QMessageBox, QMenu, processEvents, the override cursor).
//
// The Qt application object is made on first use when the host has none
// (a host need not be a Qt application); a platform made with no display
// refuses to show anything and says why (Open), it never ends the process.
// Windows are made when a form is shown and let go once the form goes away.
// The code is split by concern: Display.cpp (opening the display),
// ModalRuns.cpp, MessageBoxes.cpp (boxes and pop-up menus), Screenshots.cpp,
// and QtPlatform.cpp (the windows and the small services).
#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/controls/Platform.h"
#include "platform/qt/QtTimers.h"

class QWidget;
class QEventLoop;
class QTimer;

namespace qn::qt {

class FormWindow;

class QtPlatform : public qn::controls::Platform {
 public:
  // Nothing is opened yet: the application object comes with Open, which
  // every service calls first.
  QtPlatform();
  ~QtPlatform() override;

  // What the user sees is written as a PNG at path once the event loop is
  // idle after the last modal window opened: the topmost modal window drawn
  // over the windows below it (a dialog centred on its owner, as it opens).
  // Then every modal window is closed with the system close command, the
  // topmost first, so Display returns. Empty: no screenshot.
  void SetScreenshotPath(std::string path);
  // Makes the Qt application object when none exists. False, with the reason
  // in *error, when no display can be opened.
  bool Open(std::string* error);

  // The window drawing form while it is shown, or nullptr.
  FormWindow* WindowOf(const controls::Form& form) const;
  // Called inside each modal run once its window is shown (tests drive the
  // real window from here; the run goes on when the hook returns).
  void SetModalHook(std::function<void(controls::Form&, FormWindow&)> hook) {
    modal_hook_ = std::move(hook);
  }

  // Platform.
  void RunModal(controls::Form& form) override;
  void EndModal(controls::Form& form) override;
  void PopupMenu(controls::Form& over, controls::Menu& menu, int flags, controls::Point at,
                 bool at_mouse) override;
  void DoEvents() override;
  void MousePointerChanged(controls::Form& form, int pointer) override;
  void DebugOutput(std::string_view text) override;
  void FormShown(controls::Form& form, bool modal) override;
  void FormHidden(controls::Form& form) override;
  double ContentWidth(controls::Control& control) override;
  controls::TimerService& Timers() override { return timers_; }
  int32_t ShowMessageBox(const std::string& prompt, int32_t buttons,
                         const std::string& title) override;

 private:
  QtTimers timers_;
  FormWindow& WindowFor(controls::Form& form);
  void Prune();
  void ArmScreenshot();
  void TakeScreenshot();
  void CloseForScreenshot();

  bool opened_ = false;
  std::string open_error_;
  std::string screenshot_path_;
  bool screenshot_taken_ = false;
  bool closing_ = false;  // the picture is taken: every modal window closes
  std::unique_ptr<QTimer> screenshot_timer_;
  // The modal runs in progress, innermost last.
  std::vector<std::weak_ptr<controls::Form>> runs_;
  // The window of each form; a dialog's window is a Qt child of its owner's.
  std::unordered_map<const controls::Form*, QPointer<FormWindow>> windows_;
  std::unordered_map<const controls::Form*, QEventLoop*> loops_;
  std::function<void(controls::Form&, FormWindow&)> modal_hook_;
  int hourglass_depth_ = 0;
};

// Creates the Qt application object on first use when none exists. Returns
// nullptr and sets *error when no display can be opened (never ends the
// process).
std::shared_ptr<QtPlatform> CreatePlatform(std::string* error);

}  // namespace qn::qt
