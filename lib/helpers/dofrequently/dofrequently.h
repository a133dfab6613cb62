// Periodic tasks: a function run again and again on a thread of its own, with
// a fixed pause between the end of one run and the start of the next.
//
//   auto sweep = dofrequently::NewDoFrequently([&] { sessions.Sweep(); }, 1min);
//   ...
//   sweep->ShutDown(true);  // no further run; waits for a run in progress
//
// Contract:
//   - The first run comes one interval after NewDoFrequently, every further
//     one an interval after the previous run ended: runs never overlap, a slow
//     run delays the later ones, and missed runs are not made up. An interval
//     of zero or less runs the function back to back.
//   - No run starts once ShutDown has been called; a run in progress is not
//     interrupted. The task cannot be restarted.
//   - The function must catch its own failures: an exception escaping it ends
//     the process, as on any thread.
//   - The task holds a reference to its handle until it ends, so dropping the
//     last outside reference does not stop it; only ShutDown does.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace omnix::dofrequently {

class DoFrequently;

// Starts the task and returns its handle at once; fn is not called here.
std::shared_ptr<DoFrequently> NewDoFrequently(std::function<void()> fn,
                                              std::chrono::nanoseconds interval);

class DoFrequently {
 public:
  DoFrequently(const DoFrequently&) = delete;
  DoFrequently& operator=(const DoFrequently&) = delete;

  // Cancels the task. With wait set, returns only once no run is in progress
  // (checked every 10 ms); without, returns at once. Calling it from inside
  // fn with wait set never returns.
  void ShutDown(bool wait);

 private:
  struct Context;
  friend std::shared_ptr<DoFrequently> NewDoFrequently(std::function<void()>,
                                                       std::chrono::nanoseconds);
  DoFrequently() = default;
  void Loop(const std::shared_ptr<Context>& ctx);

  std::function<void()> cancel;         // cancels the task; later calls do nothing
  std::function<void()> fn;             // the function run periodically
  std::chrono::nanoseconds interval{};  // the pause after each run
  std::atomic<bool> executing{false};   // set while fn runs
};

}  // namespace omnix::dofrequently
