// A frame: a group box whose caption sits in its top edge, as the form was
// designed (the frame's place is its outer box; its controls' places are
// inside it, and their widgets are its children).
#include <QGroupBox>

#include "platform/controls/Label.h"
#include "platform/qt/Binding.h"
#include "platform/qt/QtText.h"

namespace qn::qt {
namespace {

class FrameBinding : public Binding {
 public:
  FrameBinding(FormWindow& window, controls::Control& control, QWidget* parent)
      : Binding(window, control, new QGroupBox(parent)) {
    widget_->setStyleSheet(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
        " left: 6px; padding: 0 2px; }");
  }
  QString AccessibleName() const override { return Q(Caption()); }

 protected:
  void Follow(controls::ChangeKind what) override {
    if (what == controls::ChangeKind::Caption)
      static_cast<QGroupBox&>(*widget_).setTitle(Q(Caption()));
  }

 private:
  const std::string& Caption() const { return static_cast<controls::Frame&>(control_).Caption(); }
};

}  // namespace

Binding* MakeFrameBinding(FormWindow& window, controls::Control& control, QWidget* parent) {
  return new FrameBinding(window, control, parent);
}

}  // namespace qn::qt
