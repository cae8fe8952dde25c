// The window that draws one form: a QDialog whose child widgets follow the
// state of the form's controls (through the form's change notifications) and
// whose real input goes to the controls' user actions. Nothing here decides
// what the window does; it only shows and forwards.
//
// Places come from the controls' twips, in the forms' font (Fonts.h); a
// label's caption wider than its place takes the free room on its right but
// never a neighbour's, and what still does not fit is elided (the whole
// caption in its tool tip and accessible name). A dialog opens where its form
// puts it over its owner. The user's resize goes to the form
// (UserResize), whose Resize handler moves the controls, and a size the form
// refuses (its minimum) becomes the window's minimum. Enter, Escape, Tab and
// Shift+Tab go to the form's key handling, as does the system close command
// (and Alt+F4 where no window manager takes it for itself).
// Every widget carries the control's name as object name, an accessible name
// (its caption, or the caption of the label beside it) and an accessible
// description.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/controls/Observer.h"

namespace qn::controls {
class Form;
class Control;
}  // namespace qn::controls

class QLabel;

namespace qn::qt {

class ListWidget;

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

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override {}  // Escape and close go to the form

 private:
  struct Entry {
    controls::Control* control = nullptr;
    QWidget* widget = nullptr;
  };
  void Build();
  QWidget* Make(controls::Control& control, QWidget* parent);
  void OnChange(const controls::Change& change);
  void ApplyForm(controls::ChangeKind what);
  void Apply(controls::Control& control, QWidget& widget, controls::ChangeKind what);
  void ApplyAll(controls::Control& control, QWidget& widget);
  void ApplyPlace(controls::Control& control, QWidget& widget);
  void ApplyText(controls::Control& control, QWidget& widget);
  void FitLabel(controls::Control& control, QLabel& label, int declared_width);
  void ApplyItems(controls::Control& control, QWidget& widget);
  void ApplyChoice(controls::Control& control, QWidget& widget);
  void ApplyTools(controls::Control& control, QWidget& widget);
  void ApplyAccessible(controls::Control& control, QWidget& widget);
  void ApplyTabOrder();
  void ApplyFocus();
  void ApplyFormPlace();
  QFont FontOf(controls::Control& control) const;
  void Watch(QWidget* widget);
  QWidget* WidgetOf(const controls::Control* control) const;

  std::weak_ptr<controls::Form> form_;
  controls::Form* raw_;
  int observer_ = 0;
  std::vector<Entry> entries_;
  std::unordered_map<const controls::Control*, QWidget*> by_control_;
  int syncing_ = 0;  // > 0 while the window follows the form: no input is forwarded
  bool placed_ = false;
};

}  // namespace qn::qt
