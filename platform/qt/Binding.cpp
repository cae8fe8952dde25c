/*
 * Ties each control of a form to the Qt widget that shows it, and carries changes from the control
 * to the widget. Make picks the builder for the control's kind; afterwards Apply handles one kind
 * of change and ApplyAll replays the whole state. Both pass the change on to Follow, where a
 * binding does what is particular to its kind. Input goes the other way, through the window's
 * RunInput. Accessible names come from the label found beside a control, so they depend on the
 * other bindings of the same window.
 */
#include "platform/qt/Binding.h"

#include <QLabel>

#include "platform/controls/Label.h"
#include "platform/qt/Fonts.h"
#include "platform/qt/FormWindow.h"
#include "platform/qt/QtText.h"
#include "platform/qt/Twips.h"

namespace qn::qt {

using controls::ChangeKind;
using controls::Kind;

// An image list or a menu gets no widget here, so callers must expect null.
Binding* Binding::Make(FormWindow& window, controls::Control& control, QWidget* parent) {
  switch (control.GetKind()) {
    case Kind::Label: return MakeLabelBinding(window, control, parent);
    case Kind::Frame: return MakeFrameBinding(window, control, parent);
    case Kind::CommandButton: return MakeButtonBinding(window, control, parent);
    case Kind::TextBox: return MakeTextBoxBinding(window, control, parent);
    case Kind::ComboBox: return MakeComboBinding(window, control, parent);
    case Kind::ImageCombo: return MakeImageComboBinding(window, control, parent);
    case Kind::ListView: return MakeListBinding(window, control, parent);
    case Kind::Toolbar: return MakeToolbarBinding(window, control, parent);
    case Kind::ImageList:
    case Kind::Menu:
      return nullptr;
  }
  return nullptr;
}

// The widget is the binding's QObject parent, so deleting the widget deletes the binding too.
Binding::Binding(FormWindow& window, controls::Control& control, QWidget* widget)
    : QObject(widget), window_(window), control_(control), widget_(widget) {
  widget->setObjectName(Q(control.Name()));
  window.Watch(widget);
}

Binding::~Binding() = default;

void Binding::Input(const std::function<void()>& action) const { window_.RunInput(action); }

QFont Binding::FontOf() const {
  if (const controls::Font* f = control_.GetFont()) return FormFont(*f);
  return window_.font();
}

void Binding::TakeFocus(Qt::FocusReason reason) {
  QWidget* target = FocusWidget();
  if (target && !target->hasFocus()) target->setFocus(reason);
}

// Only direct children of the window are shifted down by ClientTop; a widget nested in another one
// is already placed relative to its parent.
QPoint Binding::ClientOrigin() const {
  return {0, widget_ && widget_->parentWidget() == &window_ ? window_.ClientTop() : 0};
}

void Binding::Place() {
  widget_->setGeometry(ToPixels(control_.Left()), ToPixels(control_.Top()) + ClientOrigin().y(),
                       std::max(0, ToPixels(control_.Width())), std::max(0, ToPixels(control_.Height())));
}

void Binding::Apply(ChangeKind what) {
  if (!widget_) return;
  switch (what) {
    case ChangeKind::Enabled:
      widget_->setEnabled(control_.Enabled());
      break;
    case ChangeKind::Visible:
      widget_->setVisible(control_.Visible());
      break;
    case ChangeKind::Place:
      Place();
      // A label's free room depends on where its neighbours are.
      if (control_.GetKind() != Kind::Label) window_.RefitLabels(control_.Container());
      break;
    case ChangeKind::TabStop:
      if (control_.CanTakeFocus()) widget_->setFocusPolicy(Policy(control_.TabStop()));
      break;
    case ChangeKind::TabIndex:
      window_.ApplyTabOrder();
      break;
    case ChangeKind::Font:
      widget_->setFont(FontOf());
      break;
    case ChangeKind::Reset:
      ApplyAll();
      // ApplyAll has already called Follow with Reset; falling through would call it a second
      // time.
      return;
    default:
      break;
  }
  Follow(what);
  if (what == ChangeKind::Caption) ApplyAccessible();
}

// Visible comes last in the list, so that a widget is shown only once its font, content and place
// are set.
void Binding::ApplyAll() {
  for (ChangeKind k : {ChangeKind::Font, ChangeKind::Caption, ChangeKind::Text, ChangeKind::Items,
                       ChangeKind::Buttons, ChangeKind::Default, ChangeKind::Place,
                       ChangeKind::TabStop, ChangeKind::Enabled, ChangeKind::Visible})
    Apply(k);
  Follow(ChangeKind::Reset);
  ApplyAccessible();
}

// The nearest label wins, and of two equally near the first in the window's bindings. If a
// focusable control starts between it and this one, the result is null; no farther label is tried.
Binding* Binding::LabelBeside() const {
  // The label on its left, on the same line, with nothing between them: the
  // label a person reads as the control's name.
  const double mid = control_.FormTop() + control_.Height() / 2;
  // The line is the control's middle, with 60 units of slack above it. For a control at top 1000
  // with height 300 the middle is 1150, so a label must start at 1150 or higher up and end at 1090
  // or lower down.
  auto on_line = [&](const controls::Control& c) {
    return c.FormTop() <= mid && c.FormTop() + c.Height() >= mid - 60;
  };
  Binding* best = nullptr;
  double best_gap = 1e18;
  for (const QPointer<Binding>& b : window_.Bindings()) {
    if (!b || b->control_.GetKind() != Kind::Label) continue;
    const controls::Control& l = b->control_;
    const double right = l.FormLeft() + l.Width();
    if (!on_line(l) || right > control_.FormLeft() + 60) continue;
    if (control_.FormLeft() - right < best_gap) {
      best_gap = control_.FormLeft() - right;
      best = b.data();
    }
  }
  if (!best) return nullptr;
  const double from = best->control_.FormLeft() + best->control_.Width();
  for (const QPointer<Binding>& b : window_.Bindings()) {
    if (!b || b.data() == this || b.data() == best || !b->control_.CanTakeFocus()) continue;
    const controls::Control& c = b->control_;
    if (on_line(c) && c.FormLeft() >= from - 60 && c.FormLeft() < control_.FormLeft()) return nullptr;
  }
  return best;
}

QString Binding::AccessibleName() const {
  Binding* label = LabelBeside();
  if (!label) return {};
  // The cast relies on LabelBeside returning only bindings of kind Label.
  QString name = WithoutAccelerator(static_cast<const controls::Label&>(label->control_).Caption());
  while (name.endsWith(':')) name.chop(1);
  return name;
}

void Binding::ApplyAccessible() {
  QString name = AccessibleName();
  if (name.isEmpty()) name = Humanize(control_.Name());
  widget_->setAccessibleName(name);
  // A screen reader names some controls (a drop-down list, whose name is its
  // text) by the label they are labelled by: the label's buddy.
  if (control_.CanTakeFocus())
    if (Binding* label = LabelBeside())
      if (auto* l = qobject_cast<QLabel*>(label->Widget())) l->setBuddy(FocusWidget());
  NameChanged(name);
}

}  // namespace qn::qt
