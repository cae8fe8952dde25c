// The window itself: building the widgets, following the form, and the
// input that belongs to the whole window (keys, resize, close, focus).
#include "platform/qt/FormWindow.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "platform/controls/Form.h"
#include "platform/controls/ListView.h"
#include "platform/qt/Fonts.h"
#include "platform/qt/ListWidget.h"
#include "platform/qt/Twips.h"

namespace qn::qt {

using controls::ChangeKind;
using controls::Control;
using controls::Form;
using controls::Kind;

namespace {
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

struct Syncing {
  explicit Syncing(int& depth) : depth_(depth) { ++depth_; }
  ~Syncing() { --depth_; }
  int& depth_;
};
}  // namespace

FormWindow::FormWindow(Form& form, QWidget* parent)
    : QDialog(parent), form_(form.weak_from_this()), raw_(&form) {
  setObjectName(Q(form.Name()));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setSizeGripEnabled(false);
  // The window's own font (frames' titles, menus) is the form's.
  controls::Font declared;
  for (Control* c : form.Controls())
    if (const controls::Font* f = c->GetFont()) {
      declared = *f;
      break;
    }
  declared.Bold = declared.Italic = false;
  setFont(FormFont(declared));
  Build();
  observer_ = form.Observe([this](const controls::Change& c) { OnChange(c); });
}

FormWindow::~FormWindow() {
  if (auto form = form_.lock()) form->Unobserve(observer_);
}

void FormWindow::Build() {
  Syncing s(syncing_);
  std::function<QWidget*(Control&)> ensure = [&](Control& c) -> QWidget* {
    if (auto it = by_control_.find(&c); it != by_control_.end()) return it->second;
    QWidget* parent = this;
    if (Control* frame = c.Container(); frame && frame->GetKind() == Kind::Frame)
      parent = ensure(*frame);
    QWidget* w = Make(c, parent);
    by_control_[&c] = w;
    if (w) entries_.push_back({&c, w});
    return w;
  };
  for (Control* c : raw_->Controls()) ensure(*c);
  for (auto& e : entries_) ApplyAll(*e.control, *e.widget);
  ApplyTabOrder();
  ApplyForm(ChangeKind::Caption);
  ApplyForm(ChangeKind::Place);
}

void FormWindow::Watch(QWidget* widget) {
  widget->installEventFilter(this);
  for (QWidget* child : widget->findChildren<QWidget*>()) child->installEventFilter(this);
}

QWidget* FormWindow::WidgetOf(const Control* control) const {
  auto it = by_control_.find(control);
  return it == by_control_.end() ? nullptr : it->second;
}

QWidget* FormWindow::WidgetOf(std::string_view name) const {
  for (const auto& e : entries_)
    if (e.control->Name() == name) return e.widget;
  return nullptr;
}

ListWidget* FormWindow::ListOf(std::string_view name) const {
  return qobject_cast<ListWidget*>(WidgetOf(name));
}

void FormWindow::Flush() {
  for (const auto& e : entries_)
    if (auto* list = qobject_cast<ListWidget*>(e.widget)) list->Flush();
}

void FormWindow::RunInput(const std::function<void()>& action) {
  Form* form = GetForm();
  if (!form || syncing_ > 0) return;
  auto keep = form->shared_from_this();
  Flush();
  action();
  // What the input changed shows at once (one reset for all of it).
  if (Alive()) Flush();
  if (Alive() && form->IsShown()) {
    Syncing s(syncing_);
    ApplyFocus();
  }
}

void FormWindow::ShowForm() {
  if (!Alive()) return;
  Syncing s(syncing_);
  ApplyFormPlace();
  if (!placed_) {
    placed_ = true;
    // A dialog opens where its form put it relative to its owner (centred
    // over it); a form of its own without a place opens centred on the
    // screen. Client areas throughout: a frame's size is not known before the
    // window manager has framed the window, and would shift the dialog.
    QRect place(QPoint(0, 0), size());
    std::shared_ptr<Form> owner = raw_->Owner();
    if (owner && parentWidget()) {
      const QRect area = parentWidget()->window()->geometry();
      place.moveTopLeft(area.topLeft() + QPoint(ToPixels(raw_->Left() - owner->Left()),
                                                ToPixels(raw_->Top() - owner->Top())));
      setGeometry(place);
    } else if (raw_->Left() == 0 && raw_->Top() == 0 && screen()) {
      place.moveCenter(screen()->availableGeometry().center());
      setGeometry(place);
    }
  }
  show();
  raise();
  activateWindow();
  ApplyFocus();
}

void FormWindow::HideForm() {
  Syncing s(syncing_);
  hide();
}

// ---- Following the form

void FormWindow::OnChange(const controls::Change& change) {
  Syncing s(syncing_);
  if (!change.control) {
    ApplyForm(change.what);
    return;
  }
  if (QWidget* w = WidgetOf(change.control)) Apply(*change.control, *w, change.what);
}

void FormWindow::ApplyFormPlace() {
  const QSize client(std::max(1, ToPixels(raw_->ScaleWidth())),
                     std::max(1, ToPixels(raw_->ScaleHeight())));
  if (size() != client) resize(client);
}

void FormWindow::ApplyForm(ChangeKind what) {
  switch (what) {
    case ChangeKind::Caption:
      setWindowTitle(Q(raw_->Caption()));
      setAccessibleName(Q(raw_->Caption()));
      setAccessibleDescription(tr("Window"));
      break;
    case ChangeKind::Place:
      ApplyFormPlace();
      break;
    case ChangeKind::Focus:
      ApplyFocus();
      break;
    case ChangeKind::Reset:
      for (auto& e : entries_) ApplyAll(*e.control, *e.widget);
      ApplyTabOrder();
      ApplyForm(ChangeKind::Caption);
      break;
    case ChangeKind::Visible:      // the platform shows and hides the window
    case ChangeKind::Loaded:
    case ChangeKind::MousePointer:  // the platform's override cursor
    case ChangeKind::Enabled:
    case ChangeKind::TabIndex:
    case ChangeKind::TabStop:
    case ChangeKind::Font:
    case ChangeKind::Default:
    case ChangeKind::Cancel:
    case ChangeKind::Checked:
    case ChangeKind::Text:
    case ChangeKind::Selection:
    case ChangeKind::Items:
    case ChangeKind::ListIndex:
    case ChangeKind::SelectedItem:
    case ChangeKind::Images:
    case ChangeKind::Buttons:
    case ChangeKind::Highlight:
    case ChangeKind::Columns:
    case ChangeKind::Rows:
    case ChangeKind::Order:
    case ChangeKind::Sort:
    case ChangeKind::View:
    case ChangeKind::MultiSelect:
    case ChangeKind::LabelEdit:
    case ChangeKind::Editor:
    case ChangeKind::EnsureVisible:
      break;
    case ChangeKind::Refresh:
      update();
      break;
  }
}

void FormWindow::ApplyFocus() {
  Control* active = raw_->ActiveControl();
  QWidget* w = active ? WidgetOf(active) : nullptr;
  if (!w) return;
  if (auto* list = qobject_cast<ListWidget*>(w)) {
    list->FocusView();
  } else if (!w->hasFocus()) {
    w->setFocus(Qt::OtherFocusReason);
  }
}

void FormWindow::ApplyTabOrder() {
  std::vector<Entry> order;
  for (auto& e : entries_)
    if (e.control->CanTakeFocus()) order.push_back(e);
  std::stable_sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) {
    return a.control->TabIndex() < b.control->TabIndex();
  });
  for (size_t i = 1; i < order.size(); ++i) {
    QWidget* a = order[i - 1].widget;
    QWidget* b = order[i].widget;
    if (auto* l = qobject_cast<ListWidget*>(a)) a = l->ActiveView();
    if (auto* l = qobject_cast<ListWidget*>(b)) b = l->ActiveView();
    QWidget::setTabOrder(a, b);
  }
}

// ---- Input that belongs to the window

bool FormWindow::eventFilter(QObject* watched, QEvent* event) {
  Form* form = GetForm();
  if (!form || syncing_ > 0) return QDialog::eventFilter(watched, event);
  auto keep = form->shared_from_this();
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    std::optional<controls::Key> k;
    switch (key->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (plain) k = controls::Key::Enter;
        break;
      case Qt::Key_Escape:
        if (plain) k = controls::Key::Escape;
        break;
      case Qt::Key_Tab:
        if (plain) k = (key->modifiers() & Qt::ShiftModifier) ? controls::Key::ShiftTab : controls::Key::Tab;
        break;
      case Qt::Key_Backtab:
        if (plain) k = controls::Key::ShiftTab;
        break;
      case Qt::Key_F4:
        // Where no window manager takes Alt+F4 for itself, it still closes.
        if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier) k = controls::Key::AltF4;
        break;
      default:
        break;
    }
    if (k) {
      RunInput([&] { (void)form->UserKey(*k); });
      return true;
    }
  } else if (event->type() == QEvent::FocusIn) {
    auto* focus = static_cast<QFocusEvent*>(event);
    const Qt::FocusReason reason = focus->reason();
    if (reason != Qt::MouseFocusReason && reason != Qt::ShortcutFocusReason)
      return QDialog::eventFilter(watched, event);
    for (auto& e : entries_) {
      auto* w = qobject_cast<QWidget*>(watched);
      if (!w || (w != e.widget && !e.widget->isAncestorOf(w))) continue;
      if (e.control->HasFocus() || !e.control->CanTakeFocus()) break;
      Control* c = e.control;
      RunInput([&] { (void)c->UserFocus(); });
      // Refused, or a handler moved the focus: show where it really is.
      if (form->IsShown() && !e.control->HasFocus())
        QTimer::singleShot(0, this, [this] { if (Alive()) { Syncing s(syncing_); ApplyFocus(); } });
      break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void FormWindow::keyPressEvent(QKeyEvent* event) {
  // Keys that reached the window itself (no control had the focus).
  if (eventFilter(this, event)) return;
  QDialog::keyPressEvent(event);
}

void FormWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  Form* form = GetForm();
  if (!form || syncing_ > 0 || !isVisible()) return;
  const double width = ToTwips(this->width()) + controls::kFrameWidth;
  const double height = ToTwips(this->height()) + controls::kFrameHeight;
  if (std::abs(width - form->Width()) < controls::kFrameWidth / 8 &&
      std::abs(height - form->Height()) < controls::kFrameWidth / 8)
    return;  // our own rounding of the form's size
  auto keep = form->shared_from_this();
  RunInput([&] { (void)form->UserResize(width, height); });
  if (!form->IsShown()) return;
  // A size the form put back is its minimum; the window keeps to it.
  Syncing s(syncing_);
  ApplyFormPlace();
  QSize min = minimumSize();
  if (width < form->Width()) min.setWidth(std::max(min.width(), ToPixels(form->ScaleWidth())));
  if (height < form->Height()) min.setHeight(std::max(min.height(), ToPixels(form->ScaleHeight())));
  if (min != minimumSize()) setMinimumSize(min);
}

void FormWindow::closeEvent(QCloseEvent* event) {
  event->ignore();  // the form decides, through its QueryUnload
  Form* form = GetForm();
  if (!form) {
    event->accept();
    return;
  }
  if (syncing_ > 0) return;
  RunInput([&] { (void)form->UserClose(); });
}

}  // namespace qn::qt
