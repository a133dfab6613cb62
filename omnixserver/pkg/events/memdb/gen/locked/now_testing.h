// A fake wall clock for tests of the containers' idle unloading.
//
// While a FakeClock lives, both the coarse clock (getNow) and the full
// resolution clock (wallNow) read its time, and each change is seen at once.
// Only one FakeClock may live at a time.
#pragma once

#include <atomic>
#include <chrono>

#include "omnixserver/pkg/events/memdb/gen/locked/now.h"

namespace omnix::locked {

class FakeClock {
 public:
  using TimePoint = std::chrono::system_clock::time_point;

  explicit FakeClock(TimePoint start) {
    Current().store(start.time_since_epoch().count());
    detail::SetWallClock(&Read);
  }
  ~FakeClock() { detail::SetWallClock(nullptr); }
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  // Moves the fake time to `t`.
  void Set(TimePoint t) {
    Current().store(t.time_since_epoch().count());
    detail::SetWallClock(&Read);
  }
  // Moves the fake time on by `d`.
  void Advance(std::chrono::system_clock::duration d) { Set(Read() + d); }

 private:
  static std::atomic<TimePoint::rep>& Current() {
    static std::atomic<TimePoint::rep> current{0};  // ticks of the system clock's duration
    return current;
  }
  static TimePoint Read() { return TimePoint(TimePoint::duration(Current().load())); }
};

}  // namespace omnix::locked
