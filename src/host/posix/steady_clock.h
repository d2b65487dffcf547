#pragma once

#include "common/clock.h"

namespace vorquill {

// The system's monotonic clock.
class SteadyClock final : public Clock {
 public:
  TimePoint now() override;
  void sleepFor(Duration duration) override;
};

}  // namespace vorquill
