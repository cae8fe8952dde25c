// A label: plain text, fitted to its place. A caption a little wider than
// designed may take the free room on its right, never a neighbour's place
// (nor leave its frame or window); what still does not fit is elided, the
// whole caption in the tool tip and accessible name.
#include <QLabel>
#include <algorithm>

#include "platform/controls/Form.h"
#include "platform/controls/Label.h"
#include "platform/qt/Binding.h"
#include "platform/qt/FormWindow.h"
#include "platform/qt/QtText.h"
#include "platform/qt/Twips.h"

namespace qn::qt {
namespace {

using controls::ChangeKind;
using controls::Kind;

class LabelBinding : public Binding {
 public:
  LabelBinding(FormWindow& window, controls::Control& control, QWidget* parent)
      : Binding(window, control, new QLabel(parent)) {
    Label().setWordWrap(false);
    Label().setTextFormat(Qt::PlainText);
    Label().setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  }
  QString AccessibleName() const override { return Q(Caption()); }

 protected:
  void Follow(ChangeKind what) override {
    // The caption and the font change what fits.
    if (what == ChangeKind::Caption || what == ChangeKind::Font) Place();
  }
  void Place() override {
    const int declared = std::max(0, ToPixels(control_.Width()));
    Fit(declared);
    widget_->setGeometry(ToPixels(control_.Left()), ToPixels(control_.Top()) + ClientOrigin().y(), widget_->width(),
                         std::max(0, ToPixels(control_.Height())));
  }

 private:
  QLabel& Label() const { return static_cast<QLabel&>(*widget_); }
  const std::string& Caption() const { return static_cast<controls::Label&>(control_).Caption(); }

  void Fit(int declared_width) {
    const QString caption = Q(Caption());
    const double top = control_.Top(), bottom = control_.Top() + control_.Height();
    const double left = control_.Left();
    double limit = control_.Container() ? control_.Container()->Width() - 60
                                        : control_.GetForm()->ScaleWidth();
    for (const QPointer<Binding>& b : window_.Bindings()) {
      if (!b) continue;
      const controls::Control& other = b->Control();
      if (&other == &control_ || other.Container() != control_.Container() || !other.Visible())
        continue;
      if (other.Top() >= bottom || other.Top() + other.Height() <= top) continue;
      if (other.Left() <= left) continue;
      limit = std::min(limit, other.Left() - 30);  // two pixels apart
    }
    QLabel& label = Label();
    const int room = std::max(declared_width, ToPixels(limit - left));
    const QFontMetrics metrics(label.font());
    const int margins = label.contentsMargins().left() + label.contentsMargins().right() +
                        2 * label.margin();
    const int needed = metrics.horizontalAdvance(caption) + margins;
    int width = declared_width;
    QString shown = caption;
    if (needed > declared_width) {
      width = std::min(needed, room);
      if (needed > width) shown = metrics.elidedText(caption, Qt::ElideRight, width - margins);
    }
    if (label.text() != shown) label.setText(shown);
    label.setToolTip(shown == caption ? QString() : PlainTip(caption));
    label.resize(width, label.height());
  }
};

}  // namespace

Binding* MakeLabelBinding(FormWindow& window, controls::Control& control, QWidget* parent) {
  return new LabelBinding(window, control, parent);
}

}  // namespace qn::qt
