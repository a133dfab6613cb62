#include "omnixserver/pkg/events/command/jobsync/priority_rw_mutex.h"

namespace omnix::jobsync {

namespace {

// The first ring a queue gets; later rings double.
constexpr size_t kMinRing = 8;

struct wakeUpPool {
  std::mutex mu;                               // guards items
  std::vector<std::unique_ptr<WakeUp>> items;  // slots free for reuse
};

wakeUpPool& pool() {
  static wakeUpPool* p = new wakeUpPool;  // lives for the whole process
  return *p;
}

}  // namespace

void waiterQueue::push(WakeUp* w) {
  if (size_ == buf_.size()) {
    std::vector<WakeUp*> grown(std::max(kMinRing, buf_.size() * 2), nullptr);
    for (size_t i = 0; i < size_; ++i) grown[i] = buf_[(head_ + i) % buf_.size()];
    buf_ = std::move(grown);
    head_ = 0;
    tail_ = size_;
  }
  buf_[tail_] = w;
  tail_ = (tail_ + 1) % buf_.size();
  ++size_;
}

WakeUp* waiterQueue::pop() {
  WakeUp* w = buf_[head_];
  buf_[head_] = nullptr;
  head_ = (head_ + 1) % buf_.size();
  --size_;
  return w;
}

std::unique_ptr<WakeUp> takeWakeUp() {
  wakeUpPool& p = pool();
  {
    std::lock_guard lk(p.mu);
    if (!p.items.empty()) {
      std::unique_ptr<WakeUp> w = std::move(p.items.back());
      p.items.pop_back();
      return w;
    }
  }
  return std::make_unique<WakeUp>(0);
}

void giveBackWakeUp(std::unique_ptr<WakeUp> w) {
  wakeUpPool& p = pool();
  std::lock_guard lk(p.mu);
  p.items.push_back(std::move(w));
}

void PriorityRWMutex::wait(waiterQueue& q, std::unique_lock<std::mutex>& lk) {
  std::unique_ptr<WakeUp> w = takeWakeUp();
  q.push(w.get());
  schedule();
  lk.unlock();
  w->acquire();
  giveBackWakeUp(std::move(w));
}

void PriorityRWMutex::RLock() {
  std::unique_lock lk(mu_);
  if (writerActive_ || !writers_.empty()) {
    wait(readers_, lk);
    return;
  }
  ++activeReaders_;
  writersInRow_ = 0;
}

void PriorityRWMutex::RUnlock() {
  std::lock_guard lk(mu_);
  if (--activeReaders_ == 0) schedule();
}

void PriorityRWMutex::Lock() {
  std::unique_lock lk(mu_);
  if (writerActive_ || activeReaders_ != 0 || !readers_.empty() || !writers_.empty()) {
    wait(writers_, lk);
    return;
  }
  writerActive_ = true;
  ++writersInRow_;
}

void PriorityRWMutex::Unlock() {
  std::lock_guard lk(mu_);
  writerActive_ = false;
  schedule();
}

bool PriorityRWMutex::HandToWaitingWriter() {
  std::lock_guard lk(mu_);
  if (writers_.empty()) return false;
  WakeUp* w = writers_.pop();
  ++writersInRow_;
  w->release();  // writerActive_ stays set: the lock changes hands without a gap
  return true;
}

void PriorityRWMutex::schedule() {
  if (writerActive_) return;
  const bool writerPriority = !writers_.empty() && writersInRow_ < maxWritersInRow_;
  if (!writers_.empty() && activeReaders_ == 0) {
    if (writerPriority || readers_.empty()) {
      WakeUp* w = writers_.pop();
      writerActive_ = true;
      ++writersInRow_;
      w->release();
      return;
    }
  } else {
    if (readers_.empty() || writerPriority) return;
  }
  writersInRow_ = 0;
  while (!readers_.empty()) {
    WakeUp* w = readers_.pop();
    ++activeReaders_;
    w->release();
  }
}

PriorityRWMutex::State PriorityRWMutex::Snapshot() const {
  std::lock_guard lk(mu_);
  return {activeReaders_, writerActive_, writersInRow_, readers_.size(), writers_.size()};
}

}  // namespace omnix::jobsync
