// A list view: drawn by a ListWidget (ListWidget.h), which follows the
// list's own kinds of change and forwards its input; the binding hands it
// the changes, the focus and its accessible name.
#include "platform/controls/ListView.h"
#include "platform/qt/Binding.h"
#include "platform/qt/FormWindow.h"
#include "platform/qt/ListWidget.h"

namespace qn::qt {
namespace {

using controls::ChangeKind;

class ListBinding : public Binding {
 public:
  ListBinding(FormWindow& window, controls::Control& control, QWidget* parent)
      : Binding(window, control,
                new ListWidget(static_cast<controls::ListView&>(control), parent, window)) {}

  QWidget* FocusWidget() const override { return List().FocusTarget(); }
  void TakeFocus(Qt::FocusReason reason) override { List().FocusView(reason); }
  void Flush() override { List().Flush(); }

 protected:
  void Follow(ChangeKind what) override {
    if (what == ChangeKind::Reset)
      List().ApplyAll();
    else
      List().Apply(what);
  }
  void NameChanged(const QString& name) override { List().SetAccessible(name); }

 private:
  ListWidget& List() const { return static_cast<ListWidget&>(*widget_); }
};

}  // namespace

Binding* MakeListBinding(FormWindow& window, controls::Control& control, QWidget* parent) {
  return new ListBinding(window, control, parent);
}

}  // namespace qn::qt
