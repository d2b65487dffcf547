#include "host/system_clock.h"

#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

#include <algorithm>

namespace vorquill {
namespace {

// Windows wakes a waiting thread on its timer's tick, about 15.6 ms unless
// a program asks for finer: the K1's reply budget and the pacing of the
// bytes need 1 ms, asked for only while a sleep lasts.
class TimerResolution {
 public:
  TimerResolution() : granted_(::timeBeginPeriod(1) == TIMERR_NOERROR) {}
  ~TimerResolution() {
    if (granted_) ::timeEndPeriod(1);
  }
  TimerResolution(const TimerResolution&) = delete;
  TimerResolution& operator=(const TimerResolution&) = delete;

 private:
  bool granted_;
};

// A waitable timer of this thread's own, high resolution where Windows has
// it (10 1803 on), which waits in 100 ns steps rather than whole
// milliseconds.
HANDLE threadTimer() {
  thread_local const struct Timer {
    Timer() {
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
      constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;
#endif
      handle = ::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
      if (handle == nullptr) handle = ::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }
    ~Timer() {
      if (handle != nullptr) ::CloseHandle(handle);
    }
    HANDLE handle = nullptr;
  } timer;
  return timer.handle;
}

class WindowsClock final : public Clock {
 public:
  TimePoint now() override { return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now()); }

  void sleepFor(Duration duration) override {
    if (duration <= Duration::zero()) return;
    const TimePoint end = now() + duration;
    const TimerResolution fine;
    const HANDLE timer = threadTimer();
    for (Duration left = duration; left > Duration::zero(); left = end - now()) {
      // Negative: a time from now, in 100 ns steps, at least one.
      LARGE_INTEGER due{};
      due.QuadPart = -std::max<LONGLONG>(1, static_cast<LONGLONG>((left.count() + 99) / 100));
      if (timer != nullptr && ::SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE) != 0) {
        ::WaitForSingleObject(timer, INFINITE);
      } else {
        ::Sleep(static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
      }
    }
  }
};

}  // namespace

Clock& systemClock() {
  static WindowsClock clock;
  return clock;
}

}  // namespace vorquill
