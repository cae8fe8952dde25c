/*
 * Calls a host function from Qt's event loop, on a timer and on socket readiness, and shows a
 * modal percentage dialog during long work. Timer and notifier lead to the same callback, which is
 * not told which of them fired. The dialog is made on the first Begin and kept for later ones;
 * Advance and End do nothing until it exists.
 */
#include "platform/qt/HostLoop.h"

#include <QApplication>
#include <QProgressDialog>
#include <QSocketNotifier>
#include <QTimer>

namespace qn::qt {

struct Wakeup::Impl {
  std::function<void()> wake;
  QTimer timer;
  std::unique_ptr<QSocketNotifier> notifier;
  int socket = -1;
};

Wakeup::Wakeup(int period_ms, std::function<void()> wake) : impl_(std::make_unique<Impl>()) {
  impl_->wake = std::move(wake);
  // The lambda holds the Impl's heap address; the Impl owns the timer, so the signal cannot
  // outlast it.
  Impl* impl = impl_.get();
  QObject::connect(&impl_->timer, &QTimer::timeout, [impl] { impl->wake(); });
  impl_->timer.start(period_ms);
}

Wakeup::~Wakeup() = default;

void Wakeup::SetSocket(int socket) {
  if (socket == impl_->socket) return;
  // This may run inside the old notifier's own signal: silence it now and
  // let it go later.
  if (impl_->notifier) {
    impl_->notifier->setEnabled(false);
    impl_->notifier.release()->deleteLater();
  }
  impl_->socket = socket;
  if (socket < 0) return;
  impl_->notifier = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
  Impl* impl = impl_.get();
  QObject::connect(impl_->notifier.get(), &QSocketNotifier::activated, [impl] { impl->wake(); });
}

int Wakeup::Socket() const { return impl_->socket; }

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
  // A modal progress dialog lets events run on each new value.
  if (impl_->dialog) impl_->dialog->setValue(percent);
}

void ProgressBox::End() {
  if (!impl_->dialog) return;
  impl_->dialog->reset();
  impl_->dialog->hide();
}

}  // namespace qn::qt
