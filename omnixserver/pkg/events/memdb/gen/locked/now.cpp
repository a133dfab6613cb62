#include "omnixserver/pkg/events/memdb/gen/locked/now.h"

#include <memory>
#include <mutex>

#include "lib/helpers/dofrequently/dofrequently.h"

namespace omnix::locked {

namespace {

// Time between two refreshes of the clock.
constexpr std::chrono::seconds kClockInterval{1};

std::atomic<detail::WallClock> wallClock{nullptr};  // nullptr: the system clock

// A refresh reads the wall clock and stores the result as one step, so that a
// refresh of the clock thread can never store a time that a fake clock set in
// the meantime has already replaced.
std::mutex refreshMux;

void refresh() {
  std::lock_guard<std::mutex> lock(refreshMux);
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(wallNow().time_since_epoch());
  detail::now.store(static_cast<int32_t>(static_cast<uint32_t>(secs.count())),
                    std::memory_order_relaxed);
}

// Runs once when the program starts. The periodic task is never shut down:
// it lives as long as the process and touches nothing but the clock. It starts
// a fresh interval after each refresh, so refreshes are one interval plus the
// refresh's own time apart.
std::shared_ptr<dofrequently::DoFrequently> startClock() {
  refresh();
  return dofrequently::NewDoFrequently(refresh, kClockInterval);
}

}  // namespace

namespace detail {

std::atomic<int32_t> now{0};

void SetWallClock(WallClock clock) {
  wallClock.store(clock);
  refresh();
}

}  // namespace detail

std::chrono::system_clock::time_point wallNow() {
  detail::WallClock clock = wallClock.load();
  return clock ? clock() : std::chrono::system_clock::now();
}

namespace {
// The process-wide clock task.
const std::shared_ptr<dofrequently::DoFrequently> clockTask = startClock();
}  // namespace

}  // namespace omnix::locked
