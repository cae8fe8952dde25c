// A text box: its text and selected span; what the user types is the
// control's text (the control may refuse or change it, and the box shows
// what it kept, the caret where the user left it).
#include <QLineEdit>
#include <algorithm>

#include "platform/controls/TextBox.h"
#include "platform/qt/Binding.h"
#include "platform/qt/FormWindow.h"
#include "platform/qt/QtText.h"

namespace qn::qt {
namespace {

using controls::ChangeKind;

class TextBoxBinding : public Binding {
 public:
  TextBoxBinding(FormWindow& window, controls::Control& control, QWidget* parent)
      : Binding(window, control, new QLineEdit(parent)) {
    QObject::connect(&Edit(), &QLineEdit::textEdited, this, Forward([this](const QString& text) {
                       QLineEdit& edit = Edit();
                       const int caret = edit.cursorPosition();
                       (void)Box().UserSetText(text.toStdString());
                       if (!window_.Alive()) return;
                       const QString now = Q(Box().Text());
                       if (edit.text() != now) edit.setText(now);
                       edit.setCursorPosition(std::min(caret, static_cast<int>(now.size())));
                     }));
  }

 protected:
  void Follow(ChangeKind what) override {
    if (what != ChangeKind::Text && what != ChangeKind::Selection) return;
    controls::TextBox& box = Box();
    QLineEdit& edit = Edit();
    const QString text = Q(box.Text());
    if (edit.text() != text) edit.setText(text);
    // Positions count code points; QString counts UTF-16 units.
    const std::u32string all = text.toStdU32String();
    const size_t start = std::min(all.size(), static_cast<size_t>(std::max(0, box.SelStart())));
    const QString before = QString::fromStdU32String(all.substr(0, start));
    const QString span = QString::fromStdU32String(
        all.substr(start, static_cast<size_t>(std::max(0, box.SelLength()))));
    if (span.isEmpty())
      edit.setCursorPosition(static_cast<int>(before.size()));
    else
      edit.setSelection(static_cast<int>(before.size()), static_cast<int>(span.size()));
  }

 private:
  QLineEdit& Edit() const { return static_cast<QLineEdit&>(*widget_); }
  controls::TextBox& Box() const { return static_cast<controls::TextBox&>(control_); }
};

}  // namespace

Binding* MakeTextBoxBinding(FormWindow& window, controls::Control& control, QWidget* parent) {
  return new TextBoxBinding(window, control, parent);
}

}  // namespace qn::qt
