// A command button: its caption (with its accelerator), whether it is the
// default button; a click is the control's click. Enter and Escape are the
// form's keys, so the widget never presses itself on them.
#include <QPushButton>

#include "platform/controls/CommandButton.h"
#include "platform/qt/Binding.h"
#include "platform/qt/QtText.h"

namespace qn::qt {
namespace {

using controls::ChangeKind;

class ButtonBinding : public Binding {
 public:
  ButtonBinding(FormWindow& window, controls::Control& control, QWidget* parent)
      : Binding(window, control, new QPushButton(parent)) {
    Button().setAutoDefault(false);
    QObject::connect(&Button(), &QPushButton::clicked, this,
                     Forward([this](bool) { (void)Command().UserClick(); }));
  }
  QString AccessibleName() const override { return WithoutAccelerator(Command().Caption()); }

 protected:
  void Follow(ChangeKind what) override {
    switch (what) {
      case ChangeKind::Caption:
        Button().setText(Q(Command().Caption()));
        break;
      case ChangeKind::Default:
        Button().setDefault(Command().Default());
        break;
      default:
        break;
    }
  }

 private:
  QPushButton& Button() const { return static_cast<QPushButton&>(*widget_); }
  controls::CommandButton& Command() const { return static_cast<controls::CommandButton&>(control_); }
};

}  // namespace

Binding* MakeButtonBinding(FormWindow& window, controls::Control& control, QWidget* parent) {
  return new ButtonBinding(window, control, parent);
}

}  // namespace qn::qt
