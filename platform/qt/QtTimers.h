// The controls' timers over Qt's: one-shot QTimers on the application's event
// loop, and the double-click interval of the desktop's style hints.
#pragma once

#include "platform/controls/Timer.h"

namespace qn::qt {

class QtTimers : public controls::TimerService {
 public:
  std::chrono::milliseconds DoubleClickInterval() const override;
  controls::Timer Start(std::chrono::milliseconds after, std::function<void()> fn) override;
};

}  // namespace qn::qt
