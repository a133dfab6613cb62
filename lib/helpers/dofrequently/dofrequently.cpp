#include "lib/helpers/dofrequently/dofrequently.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace omnix::dofrequently {
namespace {

// How often ShutDown(true) looks whether a run has ended.
constexpr std::chrono::milliseconds kShutDownPoll{10};

}  // namespace

// What cancelling needs: the flag and the means to wake the waiting task.
struct DoFrequently::Context {
  std::mutex mu;               // guards cancelled
  std::condition_variable cv;  // woken on cancellation
  bool cancelled = false;      // set once; the task then ends
};

std::shared_ptr<DoFrequently> NewDoFrequently(std::function<void()> fn,
                                              std::chrono::nanoseconds interval) {
  auto ctx = std::make_shared<DoFrequently::Context>();
  std::shared_ptr<DoFrequently> d(new DoFrequently());
  d->cancel = [ctx] {
    {
      std::lock_guard lock(ctx->mu);
      ctx->cancelled = true;
    }
    ctx->cv.notify_all();
  };
  d->fn = std::move(fn);
  d->interval = interval;
  // Detached: the task may still be running a function when ShutDown(false)
  // returns, and the last reference to the handle may be the task's own.
  std::thread([d, ctx] { d->Loop(ctx); }).detach();
  return d;
}

void DoFrequently::Loop(const std::shared_ptr<Context>& ctx) {
  std::unique_lock lock(ctx->mu);
  while (true) {
    // A fresh timer per round: the pause counts from the end of the last run.
    const auto now = std::chrono::steady_clock::now();
    const auto cancelled = [&] { return ctx->cancelled; };
    if (interval > std::chrono::steady_clock::time_point::max() - now) {
      // Beyond the clock's range: the timer never fires.
      ctx->cv.wait(lock, cancelled);
      break;
    }
    if (ctx->cv.wait_until(lock, now + interval, cancelled)) break;
    // Set under the lock that ShutDown's cancel takes: a ShutDown that comes
    // later sees the run and waits for it; one that came earlier prevented it.
    executing = true;
    lock.unlock();
    fn();
    executing = false;
    lock.lock();
  }
  lock.unlock();
  cancel();
}

void DoFrequently::ShutDown(bool wait) {
  cancel();
  if (!wait) return;
  while (executing) std::this_thread::sleep_for(kShutDownPoll);
}

}  // namespace omnix::dofrequently
