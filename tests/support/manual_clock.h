#pragma once

#include <functional>

#include "common/clock.h"

namespace vorquill::testing {

// Time moves only when the test moves it (or when the code sleeps), plus an
// optional step on every reading, to model time spent polling.
class ManualClock final : public Clock {
 public:
  TimePoint now() override {
    const TimePoint reading = now_;
    now_ += stepPerReading_;
    ++readings_;
    if (onReading_) onReading_(reading);
    return reading;
  }
  void sleepFor(Duration duration) override {
    now_ += duration;
    slept_ += duration;
  }

  void advance(Duration duration) { now_ += duration; }
  void setStepPerReading(Duration step) { stepPerReading_ = step; }
  void onReading(std::function<void(TimePoint)> callback) { onReading_ = std::move(callback); }
  TimePoint current() const { return now_; }
  Duration slept() const { return slept_; }
  long readings() const { return readings_; }

 private:
  TimePoint now_{};
  Duration stepPerReading_{};
  Duration slept_{};
  long readings_ = 0;
  std::function<void(TimePoint)> onReading_;
};

}  // namespace vorquill::testing
