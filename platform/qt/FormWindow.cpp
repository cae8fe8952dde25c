// The window itself: making the bindings, following the form, and the
// input that belongs to the whole window (keys, resize, close, focus).
#include "platform/qt/FormWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "platform/controls/Form.h"
#include "platform/qt/Binding.h"
#include "platform/qt/Fonts.h"
#include "platform/qt/ListWidget.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TitleBar.h"
#include "platform/qt/Twips.h"
#include "platform/qt/X11Hints.h"

namespace qn::qt {

using controls::ChangeKind;
using controls::Control;
using controls::Form;
using controls::Kind;

namespace {
struct Syncing {
  explicit Syncing(int& depth) : depth_(depth) { ++depth_; }
  ~Syncing() { --depth_; }
  int& depth_;
};
}  // namespace

FormWindow::FormWindow(Form& form, QWidget* parent)
    : QDialog(parent), form_(form.weak_from_this()), raw_(&form) {
  setObjectName(Q(form.Name()));
  // The desktop's font now sets the scale of the layout and its text (a
  // dialog opened over its owner meets the same font, so the same scale).
  const QFont desktop = QApplication::font();
  const double points = desktop.pointSizeF() > 0 ? desktop.pointSizeF() : desktop.pixelSize() * 72.0 / 96.0;
  LayoutScaleRef() = LayoutScaleFor(points);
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
  ApplyFrame();
  Build();
  observer_ = form.Observe([this](const controls::Change& c) { OnChange(c); });
}

FormWindow::~FormWindow() {
  if (auto form = form_.lock()) form->Unobserve(observer_);
  // The widgets go first, each with its binding, while the window is whole;
  // nothing they do on the way reaches the controls.
  ++syncing_;
  for (QPointer<Binding>& b : bindings_)
    if (b) delete b->Widget();
}

void FormWindow::ApplyFrame() {
  const controls::WindowStyle& style = raw_->Style();
  Qt::WindowFlags flags = Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  // A window without a task-bar button is a dialog over its owner's window.
  flags |= (!style.show_in_taskbar && parentWidget()) ? Qt::Dialog : Qt::Window;
  if (style.control_box) {
    flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style.min_button) flags |= Qt::WindowMinimizeButtonHint;
    if (style.max_button && style.border == controls::Border::Sizable)
      flags |= Qt::WindowMaximizeButtonHint;
  }
  const bool own_title = TitleBar::Wanted(style.control_box && style.min_button,
                                         style.control_box && style.max_button);
  if (own_title) flags |= Qt::FramelessWindowHint;
  setWindowFlags(flags);
  if (own_title && !title_) {
    title_ = new TitleBar(*this, style.control_box);
    // Without the window system's frame, the grip is what resizes it.
    if (style.border == controls::Border::Sizable) setSizeGripEnabled(true);
  }
  if (style.border == controls::Border::Sizable)
    // The designed size is the smallest at which no control covers another.
    setMinimumSize(std::max(1, ToPixels(raw_->DesignedWidth())),
                   std::max(1, ToPixels(raw_->DesignedHeight()) + ClientTop()));
}

int FormWindow::ClientTop() const { return title_ ? title_->height() : 0; }

void FormWindow::Build() {
  Syncing s(syncing_);
  std::function<QWidget*(Control&)> ensure = [&](Control& c) -> QWidget* {
    if (auto it = by_control_.find(&c); it != by_control_.end())
      return it->second ? it->second->Widget() : nullptr;
    QWidget* parent = this;
    if (Control* frame = c.Container(); frame && frame->GetKind() == Kind::Frame)
      if (QWidget* w = ensure(*frame)) parent = w;
    Binding* b = Binding::Make(*this, c, parent);
    by_control_[&c] = b;
    if (b) bindings_.emplace_back(b);
    return b ? b->Widget() : nullptr;
  };
  for (Control* c : raw_->Controls()) ensure(*c);
  for (QPointer<Binding>& b : bindings_) b->ApplyAll();
  ApplyTabOrder();
  ApplyForm(ChangeKind::Caption);
  ApplyForm(ChangeKind::Place);
}

void FormWindow::Watch(QWidget* widget) {
  widget->installEventFilter(this);
  for (QWidget* child : widget->findChildren<QWidget*>()) child->installEventFilter(this);
}

Binding* FormWindow::BindingOf(const Control* control) const {
  auto it = by_control_.find(control);
  return it == by_control_.end() ? nullptr : it->second.data();
}

QWidget* FormWindow::WidgetOf(std::string_view name) const {
  for (const QPointer<Binding>& b : bindings_)
    if (b && b->Control().Name() == name) return b->Widget();
  return nullptr;
}

ListWidget* FormWindow::ListOf(std::string_view name) const {
  return qobject_cast<ListWidget*>(WidgetOf(name));
}

void FormWindow::Flush() {
  for (QPointer<Binding>& b : bindings_)
    if (b) b->Flush();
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

void FormWindow::RefitLabels(const Control* container) {
  for (QPointer<Binding>& b : bindings_)
    if (b && b->Control().GetKind() == Kind::Label && b->Control().Container() == container)
      b->Apply(ChangeKind::Place);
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
  // No task-bar button of its own, where the window manager is told so
  // (before the window is first mapped).
  if (!raw_->Style().show_in_taskbar && !testAttribute(Qt::WA_WState_Created)) {
    create();
    if (QWindow* handle = windowHandle()) KeepOffTaskbar(*handle);
  }
  show();
  raise();
  activateWindow();
  // Nobody has used the mouse in a window that just opened: its first focus
  // is shown as a keyboard focus.
  keyboard_ = true;
  ApplyFocus();
}

// A window manager may offer minimise and maximise whatever the window asks
// (some ignore those Motif functions and keep the buttons); a window whose
// form declares no such button does not stay in that state.
void FormWindow::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (title_ && event->type() == QEvent::ActivationChange) title_->update();
  if (event->type() != QEvent::WindowStateChange) return;
  const controls::WindowStyle& style = raw_->Style();
  Qt::WindowStates refused;
  if (!style.control_box || !style.min_button) refused |= Qt::WindowMinimized;
  if (!style.control_box || !style.max_button || style.border != controls::Border::Sizable)
    refused |= Qt::WindowMaximized | Qt::WindowFullScreen;
  if (!(windowState() & refused)) return;
  // After the window system's own handling of the change has run.
  QTimer::singleShot(0, this, [this, refused] {
    if (!(windowState() & refused)) return;
    setWindowState(windowState() & ~refused);
    if (isVisible()) {
      raise();
      activateWindow();
    }
  });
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
  if (Binding* b = BindingOf(change.control)) b->Apply(change.what);
}

void FormWindow::ApplyFormPlace() {
  const QSize client(std::max(1, ToPixels(raw_->ScaleWidth())),
                     std::max(1, ToPixels(raw_->ScaleHeight())) + ClientTop());
  if (raw_->Style().border == controls::Border::FixedDialog) {
    if (minimumSize() != client || maximumSize() != client) setFixedSize(client);
  } else if (size() != client) {
    resize(client);
  }
}

void FormWindow::ApplyForm(ChangeKind what) {
  switch (what) {
    case ChangeKind::Caption:
      setWindowTitle(Q(raw_->Caption()));
      setAccessibleName(Q(raw_->Caption()));
      if (title_) title_->update();
      break;
    case ChangeKind::Place:
      ApplyFormPlace();
      break;
    case ChangeKind::Focus:
      ApplyFocus();
      break;
    case ChangeKind::Reset:
      for (QPointer<Binding>& b : bindings_)
        if (b) b->ApplyAll();
      ApplyTabOrder();
      ApplyForm(ChangeKind::Caption);
      break;
    case ChangeKind::Refresh:
      update();
      break;
    default:
      // Shown and hidden by the platform; the pointer is the platform's
      // override cursor.
      break;
  }
}

void FormWindow::ApplyFocus(Qt::FocusReason reason) {
  Control* active = raw_->ActiveControl();
  Binding* b = active ? BindingOf(active) : nullptr;
  if (!b) return;
  // The style draws its focus frame only for a focus the keyboard moved.
  if (keyboard_) setAttribute(Qt::WA_KeyboardFocusChange, true);
  b->TakeFocus(keyboard_ && reason == Qt::OtherFocusReason ? Qt::TabFocusReason : reason);
}

void FormWindow::ApplyTabOrder() {
  std::vector<Binding*> order;
  for (QPointer<Binding>& b : bindings_)
    if (b && b->Control().CanTakeFocus()) order.push_back(b.data());
  std::stable_sort(order.begin(), order.end(), [](const Binding* a, const Binding* b) {
    return a->Control().TabIndex() < b->Control().TabIndex();
  });
  for (size_t i = 1; i < order.size(); ++i)
    QWidget::setTabOrder(order[i - 1]->FocusWidget(), order[i]->FocusWidget());
}

// ---- Input that belongs to the window

bool FormWindow::eventFilter(QObject* watched, QEvent* event) {
  Form* form = GetForm();
  if (!form || syncing_ > 0) return QDialog::eventFilter(watched, event);
  auto keep = form->shared_from_this();
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
    keyboard_ = false;
  } else if (event->type() == QEvent::KeyPress) {
    keyboard_ = true;
    // An open drop-down list takes its own keys: Enter chooses the entry and
    // closes the list, Escape closes it; only then are they the window's.
    if (auto* w = qobject_cast<QWidget*>(watched);
        QApplication::activePopupWidget() || (w && w->window()->windowType() == Qt::Popup))
      return QDialog::eventFilter(watched, event);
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
    auto* w = qobject_cast<QWidget*>(watched);
    // The control whose widget took the focus (a frame around it takes none).
    for (QPointer<Binding>& b : bindings_) {
      if (!b || !w || !b->Control().CanTakeFocus()) continue;
      if (w != b->Widget() && !b->Widget()->isAncestorOf(w)) continue;
      Control& c = b->Control();
      if (c.HasFocus()) break;
      RunInput([&] { (void)c.UserFocus(); });
      // Refused, or a handler moved the focus: show where it really is.
      if (form->IsShown() && !c.HasFocus())
        QTimer::singleShot(0, this, [this] {
          if (Alive()) {
            Syncing s(syncing_);
            ApplyFocus();
          }
        });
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
  if (title_) title_->Fit();
  Form* form = GetForm();
  if (!form || syncing_ > 0 || !isVisible()) return;
  const double width = ToTwips(this->width()) + controls::kFrameWidth;
  const double height = ToTwips(this->height() - ClientTop()) + controls::kFrameHeight;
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
  if (height < form->Height())
    min.setHeight(std::max(min.height(), ToPixels(form->ScaleHeight()) + ClientTop()));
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
