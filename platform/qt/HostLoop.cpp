#include "platform/qt/HostLoop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

namespace qn::qt {

struct Wakeup::Impl {
  std::function<void()> wake;
  QTimer timer;
  std::unique_ptr<QSocketNotifier> notifier;
  int socket = -1;
  // Lets the notifier wake again after a wake it silenced.
  QTimer quiet;
};

Wakeup::Wakeup(int period_ms, std::function<void()> wake) : impl_(std::make_unique<Impl>()) {
  impl_->wake = std::move(wake);
  Impl* impl = impl_.get();
  QObject::connect(&impl_->timer, &QTimer::timeout, [impl] { impl->wake(); });
  impl_->timer.start(period_ms);
  impl_->quiet.setSingleShot(true);
  QObject::connect(&impl_->quiet, &QTimer::timeout, [impl] {
    if (impl->notifier) impl->notifier->setEnabled(true);
  });
}

Wakeup::~Wakeup() = default;

namespace {
constexpr int kSocketQuietMs = 50;
}  // namespace

void Wakeup::SetSocket(int socket) {
  if (socket == impl_->socket) return;
  // This may run inside the old notifier's own signal: silence it now and
  // let it go later.
  if (impl_->notifier) {
    impl_->notifier->setEnabled(false);
    impl_->notifier.release()->deleteLater();
  }
  impl_->quiet.stop();
  impl_->socket = socket;
  if (socket < 0) return;
  impl_->notifier = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
  Impl* impl = impl_.get();
  QSocketNotifier* notifier = impl_->notifier.get();
  QObject::connect(notifier, &QSocketNotifier::activated, [impl, notifier] {
    // The socket stays readable until the store has read it, perhaps on
    // another thread while this one runs a loop of its own: silenced till
    // then, or every turn of that loop would wake again for nothing; and a
    // little longer, so a flood of notices wakes the host a few times a
    // second, not once per notice (what came meanwhile is read at once).
    notifier->setEnabled(false);
    impl->wake();
    if (impl->notifier.get() == notifier) impl->quiet.start(kSocketQuietMs);
  });
}

int Wakeup::Socket() const { return impl_->socket; }

namespace {

bool HasDisplay() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// Refuses closing any window while work runs in the background: the
// window's own handlers must not run in the middle of the request.
class RefuseClose : public QObject {
 public:
  bool eventFilter(QObject* target, QEvent* event) override {
    if (event->type() == QEvent::Close && (target->isWidgetType() || target->isWindowType())) {
      event->ignore();
      return true;
    }
    return QObject::eventFilter(target, event);
  }
};

struct Busy {
  int depth = 0;
  bool paused = false;
  bool shown = false;
  QElapsedTimer since;
  std::unique_ptr<QTimer> timer;
  void Show() {
    if (depth == 0 || paused || shown) return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    shown = true;
  }
  void Hide() {
    if (!shown) return;
    QGuiApplication::restoreOverrideCursor();
    shown = false;
  }
};

Busy& TheBusy() {
  static Busy busy;
  return busy;
}

constexpr int kBusyAfterMs = 100;

}  // namespace

void BackgroundWork::Run(const std::function<void()>& work) {
  if (!HasDisplay()) return work();
  std::exception_ptr failure;
  QEventLoop loop;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    done = true;
    // Delivered inside loop.exec() even when the work ended first.
    QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  BusyCursor::Poll();
  {
    RefuseClose refuse;
    QCoreApplication::instance()->installEventFilter(&refuse);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    QCoreApplication::instance()->removeEventFilter(&refuse);
  }
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

namespace {

// The text box a held event is for, when it may take it: editable and shown.
QLineEdit* TextBoxOf(QObject* object) {
  auto* edit = qobject_cast<QLineEdit*>(object);
  return edit && edit->isVisible() && edit->isEnabled() && !edit->isReadOnly() ? edit : nullptr;
}

// The widget of a top-level window under a point of it.
QWidget* WidgetAt(QWindow* window, QPointF at) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->windowHandle() != window) continue;
    QWidget* child = top->childAt(at.toPoint());
    return child ? child : top;
  }
  return nullptr;
}

bool IsModifier(int key) {
  switch (key) {
    case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Alt: case Qt::Key_AltGr: case Qt::Key_Meta:
    case Qt::Key_Super_L: case Qt::Key_Super_R: case Qt::Key_CapsLock: case Qt::Key_NumLock:
      return true;
    default:
      return false;
  }
}

// Typing in a text box: characters, and moving or deleting within the
// text. Enter, Escape, Tab and every key with Ctrl, Alt or Meta may mean a
// command of the window; they are not.
bool IsTyping(const QKeyEvent& key) {
  const Qt::KeyboardModifiers others =
      key.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier);
  if (others != Qt::NoModifier) return false;
  switch (key.key()) {
    case Qt::Key_Backspace: case Qt::Key_Delete: case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Home:
    case Qt::Key_End:
      return true;
    default:
      break;
  }
  const QString text = key.text();
  return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

// Lets through what HeldInput lets through, and swallows the rest.
class SettleInput : public QObject {
 public:
  int dropped = 0;

  bool eventFilter(QObject* target, QEvent* event) override {
    switch (event->type()) {
      case QEvent::ShortcutOverride: {
        // Sent to the focus before a key may become a shortcut: claimed
        // here for the key itself, so no shortcut runs, and the key comes
        // to the window as a key, to be judged below.
        auto* key = static_cast<QKeyEvent*>(event);
        if (TextBoxOf(target) && IsTyping(*key)) return false;
        event->accept();
        return true;
      }
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        // Judged once, where the window receives it; the focus it then goes
        // to is where the user typed (after any click into a text box that
        // came before it).
        if (!target->isWindowType()) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        QWidget* focus = QApplication::focusWidget();
        if (TextBoxOf(focus) && (IsTyping(*key) || IsModifier(key->key()) || event->type() == QEvent::KeyRelease))
          return false;
        if (event->type() == QEvent::KeyPress && !IsModifier(key->key())) ++dropped;
        return true;
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove: {
        if (!target->isWindowType()) return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (TextBoxOf(WidgetAt(static_cast<QWindow*>(target), mouse->position())) &&
            (mouse->button() == Qt::LeftButton || mouse->buttons() == Qt::LeftButton))
          return false;
        if (event->type() == QEvent::MouseButtonPress) ++dropped;
        return true;
      }
      case QEvent::InputMethod:
        if (TextBoxOf(target)) return false;
        ++dropped;
        return true;
      case QEvent::Shortcut:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::TabletPress:
      case QEvent::TouchBegin:
        ++dropped;
        return true;
      case QEvent::TabletMove:
      case QEvent::TabletRelease:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
        return true;
      default:
        return false;
    }
  }
};

// How long settling may take at most. It ends as soon as nothing is left
// to deliver (a few milliseconds); the bound only keeps a stream of events
// (a busy machine's repaints) from holding the box back for long.
constexpr int kSettleMs = 2000;

}  // namespace

void HeldInput::BeforeBox() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  SettleInput settle;
  QCoreApplication::instance()->installEventFilter(&settle);
  // Socket notifiers stay out: a host waking up would start its own work
  // in the middle of the work that ends in the box.
  QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers, kSettleMs);
  QCoreApplication::instance()->removeEventFilter(&settle);
  if (settle.dropped > 0) QApplication::beep();
}

void BusyCursor::Begin() {
  if (!HasDisplay()) return;
  Busy& b = TheBusy();
  if (b.depth++ > 0) return;
  b.since.start();
  if (!b.timer) {
    b.timer = std::make_unique<QTimer>();
    b.timer->setSingleShot(true);
    QObject::connect(b.timer.get(), &QTimer::timeout, [] { TheBusy().Show(); });
  }
  b.timer->start(kBusyAfterMs);
}

void BusyCursor::End() {
  if (!HasDisplay()) return;
  Busy& b = TheBusy();
  if (b.depth == 0 || --b.depth > 0) return;
  b.timer->stop();
  b.Hide();
}

void BusyCursor::Poll() {
  if (!HasDisplay()) return;
  Busy& b = TheBusy();
  if (b.depth == 0 || b.shown || b.paused || b.since.elapsed() < kBusyAfterMs) return;
  b.Show();
}

void BusyCursor::Pause(bool paused) {
  if (!HasDisplay()) return;
  Busy& b = TheBusy();
  b.paused = paused;
  if (paused) {
    b.Hide();
  } else if (b.depth > 0) {
    b.since.start();
    b.timer->start(kBusyAfterMs);
  }
}

struct ProgressBox::Impl {
  std::unique_ptr<QProgressDialog> dialog;
};

ProgressBox::ProgressBox() : impl_(std::make_unique<Impl>()) {}
ProgressBox::~ProgressBox() = default;

void ProgressBox::Begin(const std::string& label) {
  // Without a QApplication the cast gives null and no dialog is made.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  if (!impl_->dialog) {
    impl_->dialog = std::make_unique<QProgressDialog>();
    impl_->dialog->setWindowTitle(QStringLiteral("Document Manager Demo"));
    // The work cannot stop half-way: no Cancel button.
    impl_->dialog->setCancelButton(nullptr);
    impl_->dialog->setWindowModality(Qt::ApplicationModal);
    impl_->dialog->setMinimumDuration(500);
    // With both off, reaching 100 neither resets nor closes the dialog; it stays until End.
    impl_->dialog->setAutoReset(false);
    impl_->dialog->setAutoClose(false);
  }
  impl_->dialog->setLabelText(QString::fromStdString(label));
  impl_->dialog->setRange(0, 100);
  impl_->dialog->setValue(0);
}

void ProgressBox::Advance(int percent) {
  BusyCursor::Poll();
  // A modal progress dialog lets events run on each new value.
  if (impl_->dialog) impl_->dialog->setValue(percent);
}

void ProgressBox::End() {
  if (!impl_->dialog) return;
  impl_->dialog->reset();
  impl_->dialog->hide();
}

}  // namespace qn::qt
