// The reader/writer lock of the whole system.
//
// Writers go first: once a writer waits, readers that arrive after it wait
// behind it, while the readers that already hold the lock finish; then the
// writer runs, and then the readers that queued behind it. glibc's
// std::shared_mutex prefers readers, so a steady stream of readers could keep a
// writer out for ever; the in-memory tables rely on a write getting through.
//
// The lock is neither re-entrant nor upgradable: taking it again on a thread
// that holds it (in either mode) may block for ever. It satisfies Lockable and
// SharedLockable enough for std::unique_lock and std::shared_lock.
//
// Taking and releasing the shared lock without contention is one atomic
// read-modify-write each and allocates nothing.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace omnix::helpers {

class RWLock {
 public:
  RWLock() = default;
  RWLock(const RWLock&) = delete;
  RWLock& operator=(const RWLock&) = delete;

  // Takes the lock shared; waits while a writer holds or waits for it.
  void lock_shared() {
    if (readerCount_.fetch_add(1, std::memory_order_acq_rel) + 1 < 0) {
      // A writer holds or waits for the lock; it lets us in when it is done.
      readerSem_.acquire();
    }
  }

  // Releases a shared lock.
  void unlock_shared() {
    if (readerCount_.fetch_sub(1, std::memory_order_acq_rel) - 1 < 0) {
      // A writer waits for the readers that were inside when it announced
      // itself; the last of them wakes it.
      if (readerWait_.fetch_sub(1, std::memory_order_acq_rel) - 1 == 0) writerSem_.release(1);
    }
  }

  // Takes the lock exclusively; new readers wait from now on, the readers
  // inside finish first.
  void lock() {
    writerMux_.lock();
    // Announce the writer: the count turns negative, which sends new readers
    // to the semaphore. What was there before is the number of active readers.
    int32_t active = readerCount_.fetch_sub(kMaxReaders, std::memory_order_acq_rel);
    if (active != 0 && readerWait_.fetch_add(active, std::memory_order_acq_rel) + active != 0) {
      writerSem_.acquire();
    }
  }

  // Releases the exclusive lock: first the readers that queued behind the
  // writer, then the next writer.
  void unlock() {
    int32_t queued = readerCount_.fetch_add(kMaxReaders, std::memory_order_acq_rel) + kMaxReaders;
    if (queued > 0) readerSem_.release(queued);
    writerMux_.unlock();
  }

 private:
  friend struct RWLockProbe;  // tests observe who waits

  // More readers than can ever hold the lock at once; subtracting it from the
  // reader count marks a writer.
  static constexpr int32_t kMaxReaders = 1 << 30;

  // A counting semaphore for the slow paths only. std::counting_semaphore of
  // GCC 12 can miss a wake-up (libstdc++ bug 104928), so this one is built on
  // a mutex and a condition variable.
  class Semaphore {
   public:
    void acquire() {
      std::unique_lock<std::mutex> lock(mux_);
      cond_.wait(lock, [this] { return count_ > 0; });
      --count_;
    }
    void release(int32_t n) {
      {
        std::lock_guard<std::mutex> lock(mux_);
        count_ += n;
      }
      if (n == 1) {
        cond_.notify_one();
      } else {
        cond_.notify_all();
      }
    }

   private:
    std::mutex mux_;                // guards count_
    std::condition_variable cond_;  // signalled when count_ rises
    int64_t count_ = 0;             // permits not yet taken
  };

  std::mutex writerMux_;  // one writer at a time
  // Readers inside or queued; minus kMaxReaders while a writer is announced.
  std::atomic<int32_t> readerCount_{0};
  std::atomic<int32_t> readerWait_{0};  // readers the announced writer still waits for
  Semaphore writerSem_;                 // the writer waits here for the readers inside
  Semaphore readerSem_;                 // readers wait here while a writer is announced
};

}  // namespace omnix::helpers
