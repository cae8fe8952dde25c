// Time for the controls: one-shot timers and the double-click interval.
//
// A gesture that depends on time (the slow second click that starts a label
// edit) asks its platform's TimerService for a timer instead of reading a
// clock, so the tests and the scenario runner decide when time passes. Each
// platform gives one (Platform::Timers): a real one over the toolkit's timers
// and its double-click interval, or a ManualTimers, whose time moves only
// when Advance is called.
//
// A Timer is the handle of one pending call: destroying it, or Stop(), means
// the call never comes, so a control that keeps its Timer as a member can
// let the callback use `this`. The callback runs at most once, from the
// platform's event loop (or from inside Advance), never from within Start.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qn::controls {

class Timer {
 public:
  // What a service keeps of a pending call.
  struct Pending {
    std::function<void()> fn;
    bool done = false;  // fired or stopped
    // Runs fn unless stopped or fired already.
    void Fire();
  };

  Timer() = default;
  explicit Timer(std::shared_ptr<Pending> pending) : pending_(std::move(pending)) {}
  Timer(Timer&&) noexcept = default;
  Timer& operator=(Timer&& other) noexcept {
    if (this != &other) {
      Stop();
      pending_ = std::move(other.pending_);
    }
    return *this;
  }
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer() { Stop(); }

  void Stop();
  // Started, and neither fired nor stopped.
  bool Active() const { return pending_ && !pending_->done; }

 private:
  std::shared_ptr<Pending> pending_;
};

class TimerService {
 public:
  virtual ~TimerService() = default;
  // Two clicks closer than this are a double click.
  virtual std::chrono::milliseconds DoubleClickInterval() const = 0;
  // Calls fn once, `after` from now (0 or less: at the next chance).
  [[nodiscard]] virtual Timer Start(std::chrono::milliseconds after, std::function<void()> fn) = 0;
};

// Time that moves only when told: Advance runs, in order of their due time
// (then of their start), the calls that fall due, timers started by those
// calls included.
class ManualTimers : public TimerService {
 public:
  static constexpr std::chrono::milliseconds kDefaultDoubleClick{500};

  std::chrono::milliseconds DoubleClickInterval() const override { return double_click_; }
  void SetDoubleClickInterval(std::chrono::milliseconds interval) { double_click_ = interval; }
  [[nodiscard]] Timer Start(std::chrono::milliseconds after, std::function<void()> fn) override;

  std::chrono::milliseconds Now() const { return now_; }
  void Advance(std::chrono::milliseconds by);
  // Calls started and not yet fired or stopped.
  size_t PendingCount() const;

 private:
  struct Entry {
    std::chrono::milliseconds due;
    uint64_t order;
    std::shared_ptr<Timer::Pending> pending;
  };
  std::chrono::milliseconds double_click_ = kDefaultDoubleClick;
  std::chrono::milliseconds now_{0};
  uint64_t next_order_ = 0;
  std::vector<Entry> entries_;
};

}  // namespace qn::controls
