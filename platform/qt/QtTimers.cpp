#include "platform/qt/QtTimers.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTimer>

namespace qn::qt {

std::chrono::milliseconds QtTimers::DoubleClickInterval() const {
  return std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

controls::Timer QtTimers::Start(std::chrono::milliseconds after, std::function<void()> fn) {
  auto pending = std::make_shared<controls::Timer::Pending>();
  pending->fn = std::move(fn);
  // The handle owns the call: once it is stopped or gone, the shot finds nothing.
  if (QCoreApplication* app = QCoreApplication::instance())
    QTimer::singleShot(std::max(after, std::chrono::milliseconds(0)), app,
                       [weak = std::weak_ptr<controls::Timer::Pending>(pending)] {
                         if (auto p = weak.lock()) p->Fire();
                       });
  return controls::Timer(std::move(pending));
}

}  // namespace qn::qt
