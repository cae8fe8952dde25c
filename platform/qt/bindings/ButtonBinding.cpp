// A command button: its caption (with its accelerator), whether it is the
// default button; a click is the control's click. Enter and Escape are the
// form's keys, so the widget never presses itself on them.
#include <QPushButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

#include "platform/controls/CommandButton.h"
#include "platform/qt/Binding.h"
#include "platform/qt/QtText.h"

namespace qn::qt {
namespace {

using controls::ChangeKind;

// A push button that shows a keyboard focus the same way whether it is the
// default button or not (some styles draw a default button as if it had the
// focus, so the focus would not show on it).
class FocusFramedButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPushButton::paintEvent(e);
    if (!hasFocus() || !window()->testAttribute(Qt::WA_KeyboardFocusChange)) return;
    QStylePainter painter(this);
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = rect().adjusted(4, 4, -4, -4);
    focus.backgroundColor = palette().color(QPalette::Button);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
};

class ButtonBinding : public Binding {
 public:
  ButtonBinding(FormWindow& window, controls::Control& control, QWidget* parent)
      : Binding(window, control, new FocusFramedButton(parent)) {
    Button().setAutoDefault(false);
    QObject::connect(&Button(), &QPushButton::clicked, this,
                     Forward([this](bool) { (void)Command().UserClick(); }));
  }
  QString AccessibleName() const override { return WithoutAccelerator(Command().Caption()); }

 protected:
  // A button whose click may leave the focus in an open editor takes no
  // focus on the press itself: the control's click moves it when it should.
  Qt::FocusPolicy Policy(bool tab_stop) const override {
    if (!(control_.Declaration().flags & controls::kClickKeepsEditor)) return Binding::Policy(tab_stop);
    return tab_stop ? Qt::TabFocus : Qt::NoFocus;
  }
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
