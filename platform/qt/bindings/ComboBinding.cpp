// A combo box: its entries and the chosen one; the user's pick is the
// control's choice (the box shows what the control kept).
#include "platform/controls/ComboBox.h"
#include "platform/qt/Binding.h"
#include "platform/qt/FormWindow.h"
#include "platform/qt/QtText.h"
#include "platform/qt/bindings/DropDown.h"

namespace qn::qt {
namespace {

using controls::ChangeKind;

class ComboBinding : public Binding {
 public:
  ComboBinding(FormWindow& window, controls::Control& control, QWidget* parent)
      : Binding(window, control, NewDropDown(parent)) {
    // activated comes only from the user's pick, not from setCurrentIndex, so choices made by the
    // control don't return as user choices.
    QObject::connect(&Box(), &QComboBox::activated, this, Forward([this](int index) {
                       (void)Combo().UserChooseIndex(index);
                       // The control may have kept another index, so the box is set from ListIndex
                       // again. The choice can also end the window, hence the check before the box
                       // is touched.
                       if (window_.Alive()) ShowChoice(Box(), Combo().ListIndex());
                     }));
  }

 protected:
  void Follow(ChangeKind what) override {
    switch (what) {
      case ChangeKind::Items: {
        QComboBox& box = Box();
        // Clearing and refilling change the current index, which must not raise signals; the
        // earlier blocking state is put back afterwards, not simply switched off.
        const bool blocked = box.blockSignals(true);
        box.clear();
        QStringList entries;
        for (int i = 0; i < Combo().ListCount(); ++i) entries << Q(Combo().List(i));
        box.addItems(entries);
        box.blockSignals(blocked);
        FitPopup(box);
        // Filling an empty box selects entry 0, so a ListIndex of -1 has to be applied afterwards
        // to show no choice.
        ShowChoice(box, Combo().ListIndex());
        break;
      }
      case ChangeKind::ListIndex:
        ShowChoice(Box(), Combo().ListIndex());
        break;
      case ChangeKind::Font:
        FollowFont(Box());
        break;
      default:
        break;
    }
  }

 private:
  QComboBox& Box() const { return static_cast<QComboBox&>(*widget_); }
  controls::ComboBox& Combo() const { return static_cast<controls::ComboBox&>(control_); }
};

}  // namespace

Binding* MakeComboBinding(FormWindow& window, controls::Control& control, QWidget* parent) {
  return new ComboBinding(window, control, parent);
}

}  // namespace qn::qt
