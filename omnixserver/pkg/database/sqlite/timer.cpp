#include "omnixserver/pkg/database/sqlite/timer.h"

namespace omnix::sqlite {

Timer::~Timer() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
    armed_.clear();
  }
  cond_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::function<void()> Timer::At(Clock::time_point when, std::function<void()> fn) {
  uint64_t id;
  {
    std::lock_guard lock(mu_);
    id = nextID_++;
    armed_.emplace(id, Entry{when, std::move(fn)});
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  }
  cond_.notify_all();
  return [this, id] {
    {
      std::lock_guard lock(mu_);
      armed_.erase(id);
    }
    cond_.notify_all();
  };
}

void Timer::Run() {
  std::unique_lock lock(mu_);
  while (!stop_) {
    if (armed_.empty()) {
      cond_.wait(lock);
      continue;
    }
    auto next = armed_.begin();
    for (auto it = armed_.begin(); it != armed_.end(); ++it) {
      if (it->second.when < next->second.when) next = it;
    }
    // A copy: the entry may be released while the thread waits.
    const Clock::time_point when = next->second.when;
    if (Clock::now() < when) {
      cond_.wait_until(lock, when);
      continue;  // something may have changed; look again
    }
    std::function<void()> fn = std::move(next->second.fn);
    armed_.erase(next);
    lock.unlock();
    fn();
    lock.lock();
  }
}

}  // namespace omnix::sqlite
