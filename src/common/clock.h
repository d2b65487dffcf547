#pragma once

#include <chrono>

namespace vorquill {

// The monotonic clock behind the reply budget, the bounded port waits and
// the length of a beep. Tests drive it by hand.
class Clock {
 public:
  using Duration = std::chrono::nanoseconds;
  using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;

  virtual ~Clock() = default;
  virtual TimePoint now() = 0;
  virtual void sleepFor(Duration duration) = 0;
};

}  // namespace vorquill
