/*
 * Implements cancellable one-shot calls and a clock that moves only by Advance. The Timer handle
 * and the service's entry share one Pending; whichever side finishes first marks it done, and the
 * other then leaves it alone.
 */
#include "platform/controls/Timer.h"

#include <algorithm>

namespace qn::controls {

void Timer::Pending::Fire() {
  if (done) return;
  // Marked done and emptied before the call, so the callback may stop or destroy its own Timer
  // without destroying the function being run.
  done = true;
  auto call = std::move(fn);
  fn = nullptr;
  if (call) call();
}

void Timer::Stop() {
  if (!pending_) return;
  pending_->done = true;
  pending_->fn = nullptr;  // what it captured goes now, not when the service drops it
  pending_.reset();
}

Timer ManualTimers::Start(std::chrono::milliseconds after, std::function<void()> fn) {
  auto pending = std::make_shared<Timer::Pending>();
  pending->fn = std::move(fn);
  entries_.push_back({now_ + std::max(after, std::chrono::milliseconds(0)), next_order_++, pending});
  return Timer(std::move(pending));
}

void ManualTimers::Advance(std::chrono::milliseconds by) {
  const auto until = now_ + std::max(by, std::chrono::milliseconds(0));
  for (;;) {
    std::erase_if(entries_, [](const Entry& e) { return e.pending->done; });
    auto next = std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
      return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    if (next == entries_.end() || next->due > until) break;
    // The clock stands at the due time during the call. In Advance(100), a call due at 30 that
    // starts a 50 ms timer sees it run at 80, still within this Advance.
    now_ = std::max(now_, next->due);
    auto pending = next->pending;
    // Erased before firing, since the callback may add entries and invalidate the iterator; the
    // shared pointer copied above keeps the call alive.
    entries_.erase(next);
    pending->Fire();  // may start or stop timers
  }
  now_ = until;
}

size_t ManualTimers::PendingCount() const {
  return static_cast<size_t>(
      std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.pending->done; }));
}

}  // namespace qn::controls
