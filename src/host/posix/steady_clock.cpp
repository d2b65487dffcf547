#include "host/posix/steady_clock.h"

#include <thread>

namespace vorquill {

Clock::TimePoint SteadyClock::now() { return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now()); }

void SteadyClock::sleepFor(Duration duration) { std::this_thread::sleep_for(duration); }

}  // namespace vorquill
