// PriorityRWMutex: the job lock of one open event.
//
// A reader/writer lock whose waiters queue first in, first out, each kind in
// its own queue. Waiting writers go before waiting readers, so that a stream
// of consistent reads cannot hold the event's changes back; but after
// maxWritersInRow writers in a row the readers that wait are let in, so that
// a stream of changes cannot starve the reads either.
//
//   PriorityRWMutex mu(10);
//   mu.Lock();  ... change ...  mu.Unlock();
//   mu.RLock(); ... read ...    mu.RUnlock();
//
// Admission rules:
//  - A reader that arrives while a writer holds the lock or any writer waits
//    queues, even when other readers hold the lock.
//  - A writer that arrives while anybody holds the lock or waits queues.
//  - Whoever releases the lock hands it on (schedule): the oldest waiting
//    writer when no reader holds it and fewer than maxWritersInRow writers ran
//    since readers were last admitted, or when no reader waits at all;
//    otherwise every waiting reader at once, in arrival order.
//  - The writer run counter returns to 0 only when readers are admitted.
//
// A woken waiter has already been counted by whoever woke it, so it leaves
// its acquire without touching the counters.
//
// Waiting costs no polling: each waiter sleeps on its own wake-up slot, a
// semaphore with room for one signal taken from a process-wide pool, so a
// contended acquire allocates nothing once the pool is warm. The slot's room
// for one signal lets the waker post under the bookkeeping mutex without
// blocking, even before the waiter sleeps on it.
//
// The lock is not re-entrant: taking it again on a thread that holds it (in
// either mode) waits for ever.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <utility>
#include <vector>

namespace omnix::jobsync {

// A wake-up slot: room for exactly one signal.
using WakeUp = std::binary_semaphore;

// A first-in, first-out ring of waiting wake-up slots. It only grows: a full
// ring doubles (at least 8 slots) and copies its entries in order to the
// front of the new slots.
class waiterQueue {
 public:
  void push(WakeUp* w);
  // The oldest entry; the queue must not be empty.
  WakeUp* pop();
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t capacity() const { return buf_.size(); }

 private:
  std::vector<WakeUp*> buf_;  // the slots; their number is the capacity
  size_t head_ = 0;           // slot of the oldest entry
  size_t tail_ = 0;           // next free slot
  size_t size_ = 0;           // entries held
};

// The process-wide pool of wake-up slots shared by all events.
std::unique_ptr<WakeUp> takeWakeUp();
void giveBackWakeUp(std::unique_ptr<WakeUp> w);

// The writer-run limit of every event's job lock.
inline constexpr int64_t kMaxWritersInRow = 10;

class PriorityRWMutex {
 public:
  explicit PriorityRWMutex(int64_t maxWritersInRow = kMaxWritersInRow)
      : maxWritersInRow_(maxWritersInRow) {}
  PriorityRWMutex(const PriorityRWMutex&) = delete;
  PriorityRWMutex& operator=(const PriorityRWMutex&) = delete;

  void RLock();
  void RUnlock();
  void Lock();
  void Unlock();
  // Hands the exclusive side, held by the caller, straight to the oldest
  // waiting writer, past any waiting readers, and returns true; returns false
  // and keeps the lock held when no writer waits. Readers are not let in
  // between, so a writer can pass on work that must not be seen half done.
  // The hand-over counts as a writer run like any other.
  bool HandToWaitingWriter();

  // A snapshot of the bookkeeping, for tests and diagnostics.
  struct State {
    int64_t activeReaders = 0;  // readers holding the lock
    bool writerActive = false;  // a writer holds the lock
    int64_t writersInRow = 0;   // writers admitted since readers were last admitted
    size_t waitingReaders = 0;  // readers queued
    size_t waitingWriters = 0;  // writers queued
  };
  State Snapshot() const;

 private:
  // Hands the lock on to waiters; mu_ held.
  void schedule();
  // Queues the caller on q, hands the lock on, and sleeps until woken. Takes
  // lk (holding mu_) and releases it.
  void wait(waiterQueue& q, std::unique_lock<std::mutex>& lk);

  mutable std::mutex mu_;      // guards the rest; held only for bookkeeping
  waiterQueue readers_;        // waiting readers, oldest first
  waiterQueue writers_;        // waiting writers, oldest first
  int64_t activeReaders_ = 0;  // readers holding the lock
  bool writerActive_ = false;  // a writer holds the lock
  int64_t writersInRow_ = 0;   // writers admitted since readers were last admitted
  int64_t maxWritersInRow_;    // writer-run limit
};

}  // namespace omnix::jobsync
