#include "omnixserver/pkg/events/engine/triggers/scheduler.h"

#include <utility>

#include "lib/helpers/rpanic/rpanic.h"

namespace omnix::triggers {

Scheduler::~Scheduler() {
  Stop();
  std::thread t;
  {
    std::lock_guard lk(st_->listAndRunningMux);
    t = std::move(st_->task);
  }
  if (!t.joinable()) return;
  // The last owner of the subscription may be a delayed send on the task
  // itself; the task then ends right after it, on its own.
  if (t.get_id() == std::this_thread::get_id()) {
    t.detach();
  } else {
    t.join();
  }
}

void Scheduler::AddTrigger(Clock::time_point at, std::function<void()> fn) {
  std::thread old;
  {
    std::lock_guard lk(st_->listAndRunningMux);
    if (st_->stopped) return;
    st_->itemList.push_back({at, std::move(fn)});
    if (st_->running) {
      st_->wake.notify_all();
      return;
    }
    st_->running = true;
    // The task that ran last has ended (running was clear); reap it.
    old = std::move(st_->task);
    st_->task = std::thread([st = st_] { rpanic::Guard("Scheduler.run", [&] { run(st); }); });
  }
  if (old.joinable()) old.join();
}

void Scheduler::Stop() {
  std::lock_guard lk(st_->listAndRunningMux);
  st_->stopped = true;
  st_->itemList.clear();
  st_->wake.notify_all();
}

size_t Scheduler::Pending() {
  std::lock_guard lk(st_->listAndRunningMux);
  return st_->itemList.size();
}

void Scheduler::run(const std::shared_ptr<state>& st) {
  std::unique_lock lk(st->listAndRunningMux);
  for (;;) {
    if (st->stopped) return;  // running stays set: nothing runs any more
    if (st->itemList.empty()) {
      st->running = false;
      return;
    }
    const Clock::time_point at = st->itemList.front().At;
    st->wake.wait_until(lk, at, [&] { return st->stopped || Clock::now() >= at; });
    if (st->stopped) return;
    const Clock::time_point now = Clock::now();
    while (!st->stopped && !st->itemList.empty() && st->itemList.front().At <= now) {
      std::function<void()> fn = std::move(st->itemList.front().Fn);
      st->itemList.pop_front();
      lk.unlock();
      rpanic::Guard("Scheduler.fire", fn);
      fn = nullptr;  // what it holds goes before the lock is taken again
      lk.lock();
    }
  }
}

}  // namespace omnix::triggers
