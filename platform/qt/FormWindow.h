// The window that draws one form: a QDialog holding one binding per control
// (Binding.h), which makes the control's widget, follows its changes and
// forwards its real input to the control's user actions. Nothing here
// decides what the window does; it only shows and forwards.
//
// The window itself follows the form (caption, size, focus, tab order) and
// takes the input that belongs to the whole window: Enter, Escape, Tab and
// Shift+Tab go to the form's key handling, as does the system close command
// (and Alt+F4 where no window manager takes it for itself), except while a
// drop-down list is open: it takes its own Enter and Escape. The window's
// frame comes from the form's declared style: a sizable window no smaller
// than its designed size, or a fixed dialog border; a control box or none;
// a dialog is a child window of its owner's, so it has no task-bar button of
// its own. Under Wayland, whose decorations Qt draws with every button
// whatever the window declares, a window with neither minimise nor maximise
// draws its own title bar (TitleBar.h), and a sizable one a size grip. A dialog opens where its form puts it over its owner. The user's
// resize goes to the form (UserResize), whose Resize handler moves the
// controls, and a size the form refuses (its minimum) becomes the window's
// minimum. A focus the window moves on a key is shown with the style's
// keyboard focus frame.
// Every widget carries the control's name as object name and an accessible
// name (its caption, or the caption of the label beside it); no accessible
// description, since a screen reader already says a control's name and kind
// and would say them again.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/controls/Observer.h"

namespace qn::controls {
class Form;
class Control;
}  // namespace qn::controls

namespace qn::qt {

class Binding;
class ListWidget;
class TitleBar;

class FormWindow : public QDialog {
  Q_OBJECT

 public:
  FormWindow(controls::Form& form, QWidget* parent);
  ~FormWindow() override;

  // The form still exists.
  bool Alive() const { return !form_.expired(); }
  controls::Form* GetForm() const { return Alive() ? raw_ : nullptr; }
  void ShowForm();
  void HideForm();

  // The widget that draws the control named name (nullptr when none).
  QWidget* WidgetOf(std::string_view name) const;
  ListWidget* ListOf(std::string_view name) const;
  // Brings every widget up to date with pending list changes (the renderer
  // does this itself before input and on the next turn of the event loop).
  void Flush();
  // Runs a piece of real input against the controls: not while the window
  // follows the form, with the list's pending changes drawn first (so what
  // the user hit is what the control has), and the form kept alive.
  void RunInput(const std::function<void()>& action);

  // For the bindings.
  const std::vector<QPointer<Binding>>& Bindings() const { return bindings_; }
  // Input never reaches the controls while the window follows the form.
  bool Following() const { return syncing_ > 0; }
  void Watch(QWidget* widget);
  void ApplyTabOrder();
  // The labels in a container fitted again (a neighbour moved).
  void RefitLabels(const controls::Control* container);
  // Where a menu the user asked for from the keyboard opens (a row of the
  // list, in global coordinates), while that input runs; empty: at the mouse.
  const std::optional<QPoint>& KeyboardMenuPoint() const { return menu_point_; }
  void SetKeyboardMenuPoint(std::optional<QPoint> at) { menu_point_ = at; }
  // The height of the window's own title bar above the form's client area
  // (0 where the window system draws the frame).
  int ClientTop() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override {}  // Escape and close go to the form

 private:
  void Build();
  void OnChange(const controls::Change& change);
  void ApplyForm(controls::ChangeKind what);
  void ApplyFrame();
  void ApplyFocus(Qt::FocusReason reason = Qt::OtherFocusReason);
  void ApplyFormPlace();
  Binding* BindingOf(const controls::Control* control) const;

  std::weak_ptr<controls::Form> form_;
  controls::Form* raw_;
  int observer_ = 0;
  std::vector<QPointer<Binding>> bindings_;
  std::unordered_map<const controls::Control*, QPointer<Binding>> by_control_;
  int syncing_ = 0;  // > 0 while the window follows the form: no input is forwarded
  bool placed_ = false;
  // The last input came from the keyboard: the focus it moves shows a frame.
  bool keyboard_ = false;
  std::optional<QPoint> menu_point_;
  TitleBar* title_ = nullptr;
};

}  // namespace qn::qt
