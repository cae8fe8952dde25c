// A binding ties one control to the widget that draws it: it makes the
// widget (a child of the window, or of the frame the control sits in, so Qt
// owns it), follows the control's changes, and forwards the widget's real
// input to the control's User... actions, through the window (RunInput), so
// nothing is decided here.
//
// The changes every control has (enabled, visible, place, tab stop, font,
// reset, and the caption as far as it names the widget for a screen reader)
// are followed here; each kind's binding follows only its own kinds in
// Follow. A binding is a QObject child of its widget: it lives exactly as
// long as the widget, and the window refers to it by QPointer.
//
// The bindings, one file each under bindings/: button, label, frame, text
// box, combo, image combo, list, toolbar. MakeBinding (Binding.cpp) picks
// one by the control's kind.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "platform/controls/Control.h"
#include "platform/controls/Observer.h"

namespace qn::qt {

class FormWindow;

class Binding : public QObject {
 public:
  ~Binding() override;

  controls::Control& Control() const { return control_; }
  QWidget* Widget() const { return widget_; }
  // The widget that takes the keyboard focus for the control.
  virtual QWidget* FocusWidget() const { return widget_; }
  // Gives the control's widget the focus, for the given reason.
  virtual void TakeFocus(Qt::FocusReason reason);

  // Follows one change of the control.
  void Apply(controls::ChangeKind what);
  // Follows the control's whole state (a new window, or a reset).
  void ApplyAll();
  // Draws what is pending (a list's rows), before input reaches the control.
  virtual void Flush() {}

  // The name a screen reader says for the control: by default the caption
  // of the label it is read with (LabelBeside), without its colon.
  virtual QString AccessibleName() const;
  // The label on the control's left on the same line with no control
  // between them, or nullptr.
  Binding* LabelBeside() const;
  void ApplyAccessible();

  // The binding of the control, owned by the widget it made under parent;
  // nullptr when the control has no widget of its own (image lists and
  // menus are drawn where they are used).
  static Binding* Make(FormWindow& window, controls::Control& control, QWidget* parent);

 protected:
  Binding(FormWindow& window, controls::Control& control, QWidget* widget);

  // The kind's own changes (a kind it does not have is ignored).
  virtual void Follow(controls::ChangeKind what) = 0;
  // Places the widget from the control's twips.
  virtual void Place();
  // Where the form's client area starts in the widget's parent (below the
  // window's own title bar, for a control placed on the form itself).
  QPoint ClientOrigin() const;
  // How the widget takes the focus, as a Tab stop or not.
  virtual Qt::FocusPolicy Policy(bool tab_stop) const {
    return tab_stop ? Qt::StrongFocus : Qt::ClickFocus;
  }
  // Kind-specific setup for the accessible name (a list passes it to its views).
  virtual void NameChanged(const QString& name) { (void)name; }
  QFont FontOf() const;

  // Runs an action of the control as real input (see FormWindow::RunInput).
  void Input(const std::function<void()>& action) const;
  // Wraps a handler of a widget's signal as real input.
  template <class Fn>
  auto Forward(Fn action) const {
    return [this, action](auto&&... args) { Input([&] { action(args...); }); };
  }

  FormWindow& window_;
  controls::Control& control_;
  QPointer<QWidget> widget_;
};

// Bindings of each kind (bindings/*.cpp).
Binding* MakeLabelBinding(FormWindow& window, controls::Control& control, QWidget* parent);
Binding* MakeFrameBinding(FormWindow& window, controls::Control& control, QWidget* parent);
Binding* MakeButtonBinding(FormWindow& window, controls::Control& control, QWidget* parent);
Binding* MakeTextBoxBinding(FormWindow& window, controls::Control& control, QWidget* parent);
Binding* MakeComboBinding(FormWindow& window, controls::Control& control, QWidget* parent);
Binding* MakeImageComboBinding(FormWindow& window, controls::Control& control, QWidget* parent);
Binding* MakeListBinding(FormWindow& window, controls::Control& control, QWidget* parent);
Binding* MakeToolbarBinding(FormWindow& window, controls::Control& control, QWidget* parent);

}  // namespace qn::qt
