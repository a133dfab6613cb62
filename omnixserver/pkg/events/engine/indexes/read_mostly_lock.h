// ReadMostlyLock: a reader/writer lock for data read far more often than
// written, whose uncontended shared lock costs no atomic read-modify-write.
//
// An index answers lookups from many calculator threads and changes only when
// a participant's value does. Under the system's RWLock every lookup does two
// atomic read-modify-writes on one shared counter: each is a full barrier that
// stops the processor from overlapping the lookup's memory reads with anything
// else, and under many readers the counter's cache line travels from core to
// core. Here a reader instead marks its own slot (a cache line of its own,
// written only by its thread) and checks that no writer is announced; the
// writer, which is rare, announces itself, makes every running thread pass a
// memory barrier (membarrier(2)), and then waits until all slots are clear.
// Where membarrier is missing, and under ThreadSanitizer, which does not know
// it, readers pay an ordinary barrier instead, so the lock stays correct.
//
// Writers go first, as with RWLock: once a writer is announced, new readers
// wait until it is done; the readers inside finish first. The lock is not
// re-entrant: a thread holds at most one shared lock of one ReadMostlyLock at
// a time (its slot is a mark, not a count), and it is not upgradable. Threads beyond kReaderSlots
// share one counter (an atomic read-modify-write each), so nothing breaks with many threads; they
// are only slower.
#pragma once

#include <array>
#include <atomic>
#include <cassert>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace omnix::engine {

class ReadMostlyLock {
 public:
  // Threads with a slot of their own; later threads share one counter.
  static constexpr int kReaderSlots = 64;

  ReadMostlyLock() = default;
  ReadMostlyLock(const ReadMostlyLock&) = delete;
  ReadMostlyLock& operator=(const ReadMostlyLock&) = delete;

  // Takes the lock shared; waits while a writer holds or waits for it.
  void lock_shared() { enterShared(); }

  // Releases a shared lock.
  void unlock_shared() {
    const int s = ThreadSlot();
    leaveShared(s < 0 ? nullptr : &slots_[s].readers);
  }

  // A shared lock for one scope. It keeps the mark it set, so that leaving
  // does not look up the thread's slot again.
  class SharedGuard {
   public:
    explicit SharedGuard(ReadMostlyLock& l) : lock_(l), mark_(l.enterShared()) {}
    ~SharedGuard() { lock_.leaveShared(mark_); }
    SharedGuard(const SharedGuard&) = delete;
    SharedGuard& operator=(const SharedGuard&) = delete;

   private:
    ReadMostlyLock& lock_;
    std::atomic<uint32_t>* const mark_;  // the thread's slot; null: the shared counter
  };

  // Takes the lock exclusively: new readers wait from now on, the readers
  // inside finish first.
  void lock();
  // Releases the exclusive lock and lets the waiting readers in.
  void unlock();

  // This thread's slot, or -1 when every slot is taken. A slot is the
  // thread's from its first lock until it ends, in every ReadMostlyLock.
  static int ThreadSlot() {
    if (threadSlot_ == kUnclaimed) threadSlot_ = claimSlot();
    return threadSlot_;
  }

 private:
  friend struct ReadMostlyLockProbe;  // tests see whether a writer is announced

  // One reader count per slot, alone on its cache line.
  struct alignas(64) slot {
    std::atomic<uint32_t> readers{0};  // 1 while the slot's thread holds the lock shared
  };

  // Marks the slot; the writer's barrier orders the mark before the check of
  // writer_, or, without one, an ordinary barrier does. The mark is a plain
  // 1, not a count: a count would make every lookup of a thread wait for its
  // previous lookup's release to be read back.
  static void enter(std::atomic<uint32_t>& mine) {
    if (LightReaders()) {
      mine.store(1, std::memory_order_relaxed);
      std::atomic_signal_fence(std::memory_order_seq_cst);
    } else {
      mine.exchange(1, std::memory_order_seq_cst);
    }
  }
  // Whether readers may skip their barrier because writers make every thread
  // pass one (membarrier is there and was registered).
  static bool LightReaders() {
    static const bool light = registerHeavyBarrier();
    return light;
  }
  // Registers the process for membarrier's expedited barrier; whether it can
  // be used.
  static bool registerHeavyBarrier();
  // Makes every thread of the process pass a full memory barrier.
  static void heavyBarrier();
  // Takes a free slot number for the calling thread, given back when the
  // thread ends; -1 when none is free.
  static int claimSlot();

  // Takes the lock shared; the mark to clear on leaving, null for a thread
  // without a slot.
  std::atomic<uint32_t>* enterShared() {
    const int s = ThreadSlot();
    if (s < 0) {
      lockSharedShared();
      return nullptr;
    }
    std::atomic<uint32_t>& mine = slots_[s].readers;
    assert(mine.load(std::memory_order_relaxed) == 0 && "shared lock taken twice on one thread");
    for (;;) {
      enter(mine);
      if (writer_.load(std::memory_order_seq_cst) == 0) return &mine;
      // A writer is announced: step back and let it go first.
      mine.store(0, std::memory_order_release);
      waitForWriter();
    }
  }
  // Releases what enterShared took.
  void leaveShared(std::atomic<uint32_t>* mark) {
    if (mark == nullptr) {
      overflow_.fetch_sub(1, std::memory_order_release);
      return;
    }
    mark->store(0, std::memory_order_release);
  }

  // threadSlot_ before the thread's first lock.
  static constexpr int kUnclaimed = -2;
  // The calling thread's slot; -1 without one (also after it was given back
  // at the thread's end).
  static constinit thread_local int threadSlot_;
  // The shared lock of a thread without a slot.
  void lockSharedShared();
  // Waits until no writer is announced.
  void waitForWriter();

  std::array<slot, kReaderSlots> slots_{};  // by thread slot
  std::atomic<uint32_t> overflow_{0};       // shared locks of threads without a slot
  std::atomic<uint32_t> writer_{0};         // 1 while a writer holds or waits for the lock
  std::mutex writerMux_;                    // one writer at a time
  std::mutex waitMux_;                      // guards the readers' wait for the writer
  std::condition_variable writerDone_;      // signalled when a writer releases the lock
};

}  // namespace omnix::engine
