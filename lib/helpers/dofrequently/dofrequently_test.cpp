#include "lib/helpers/dofrequently/dofrequently.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace omnix::dofrequently {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Slack for a loaded test machine: a run may start this much after it is due.
constexpr auto kLate = 150ms;

// Records when each run starts and ends, relative to a start instant.
class Recorder {
 public:
  explicit Recorder(std::chrono::milliseconds runTime) : runTime_(runTime) {}
  void Run() {
    const auto begin = Clock::now();
    std::this_thread::sleep_for(runTime_);
    std::lock_guard lock(mu_);
    starts_.push_back(begin - start_);
    ends_.push_back(Clock::now() - start_);
  }
  std::vector<Clock::duration> Starts() const {
    std::lock_guard lock(mu_);
    return starts_;
  }
  std::vector<Clock::duration> Ends() const {
    std::lock_guard lock(mu_);
    return ends_;
  }
  size_t Count() const { return Starts().size(); }
  // Waits until n runs have ended (or a generous time has passed).
  void WaitFor(size_t n) const {
    const auto deadline = Clock::now() + 10s;
    while (Count() < n && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  }

 private:
  const Clock::time_point start_ = Clock::now();
  const std::chrono::milliseconds runTime_;  // how long each run takes
  mutable std::mutex mu_;
  std::vector<Clock::duration> starts_;  // start of each run
  std::vector<Clock::duration> ends_;    // end of each run
};

TEST(DoFrequentlyTest, PauseCountsFromTheEndOfEachRun) {
  // Interval 100 ms, runs of 300 ms: starts at about 100, 500 and 900 ms.
  Recorder rec(300ms);
  auto d = NewDoFrequently([&] { rec.Run(); }, 100ms);
  rec.WaitFor(3);
  d->ShutDown(true);
  const auto starts = rec.Starts();
  const auto ends = rec.Ends();
  ASSERT_GE(starts.size(), 3u);
  const std::chrono::milliseconds expected[] = {100ms, 500ms, 900ms};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_GE(starts[i], expected[i] - 5ms) << "run " << i;
    EXPECT_LE(starts[i], expected[i] + kLate * (i + 1)) << "run " << i;
    if (i > 0) {
      EXPECT_GE(starts[i] - ends[i - 1], 100ms) << "pause before run " << i;
    }
  }
}

TEST(DoFrequentlyTest, IntervalOfZeroOrLessRunsBackToBack) {
  for (const auto interval : {0ns, -1'000'000'000ns}) {
    Recorder rec(0ms);
    auto d = NewDoFrequently([&] { rec.Run(); }, interval);
    rec.WaitFor(20);
    d->ShutDown(true);
    EXPECT_GE(rec.Count(), 20u) << interval.count();
    EXPECT_LT(rec.Starts()[19], 1s) << interval.count();
  }
}

TEST(DoFrequentlyTest, ShutDownWithWaitReturnsAfterTheRunInProgress) {
  Recorder rec(300ms);
  std::atomic<bool> started{false};
  auto d = NewDoFrequently(
      [&] {
        started = true;
        rec.Run();
      },
      10ms);
  while (!started) std::this_thread::sleep_for(1ms);
  d->ShutDown(true);
  EXPECT_EQ(rec.Count(), 1u);  // the run had ended when ShutDown returned
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(rec.Count(), 1u);  // and no run came after it
}

TEST(DoFrequentlyTest, ShutDownWithoutWaitReturnsAtOnce) {
  Recorder rec(300ms);
  std::atomic<bool> started{false};
  auto d = NewDoFrequently(
      [&] {
        started = true;
        rec.Run();
      },
      10ms);
  while (!started) std::this_thread::sleep_for(1ms);
  const auto before = Clock::now();
  d->ShutDown(false);
  EXPECT_LT(Clock::now() - before, 100ms);
  EXPECT_EQ(rec.Count(), 0u);  // the run goes on undisturbed
  rec.WaitFor(1);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(rec.Count(), 1u);
}

TEST(DoFrequentlyTest, NoRunAfterShutDown) {
  for (const auto interval : {std::chrono::nanoseconds(100ms), std::chrono::nanoseconds::max()}) {
    Recorder rec(0ms);
    auto d = NewDoFrequently([&] { rec.Run(); }, interval);
    d->ShutDown(true);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(rec.Count(), 0u) << interval.count();
  }
}

}  // namespace
}  // namespace omnix::dofrequently
