// The containers' clock.
//
// Every access to a container stamps it with the current time so that idle
// containers can be unloaded. A system-clock query per access would cost more
// than the access itself, so one background thread for the whole process keeps
// a 32-bit count of Unix seconds up to date once a second, and a stamp is one
// load from memory. Stamps can therefore lag the real time by up to about two
// seconds.
//
// The count is read as unsigned when it is turned back into an instant, so
// stamps stay right until 2106 instead of turning negative in January 2038.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace omnix::locked {

namespace detail {
// Whole Unix seconds, bit pattern of an unsigned 32-bit count; written only by
// the clock thread (and a test's fake clock).
extern std::atomic<int32_t> now;
// The source of wall-clock time: the system clock, or a test's fake.
using WallClock = std::chrono::system_clock::time_point (*)();
// Replaces the source of wall-clock time and refreshes `now` from it at once;
// nullptr restores the system clock. For tests (see now_testing.h).
void SetWallClock(WallClock clock);
}  // namespace detail

// The current time in whole Unix seconds as of the clock's last refresh.
inline int32_t getNow() { return detail::now.load(std::memory_order_relaxed); }

// The current wall-clock time at full resolution. The idle test of ReduceMem
// uses it instead of the coarse clock.
std::chrono::system_clock::time_point wallNow();

// The instant that a stamp of getNow stands for.
inline std::chrono::system_clock::time_point stampTime(int32_t stamp) {
  return std::chrono::system_clock::time_point(std::chrono::seconds(static_cast<uint32_t>(stamp)));
}

}  // namespace omnix::locked
