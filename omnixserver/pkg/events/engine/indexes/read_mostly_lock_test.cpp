#include "omnixserver/pkg/events/engine/indexes/read_mostly_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace omnix::engine {

// Looks inside the lock: whether a writer is announced.
struct ReadMostlyLockProbe {
  static bool WriterAnnounced(const ReadMostlyLock& l) {
    return l.writer_.load(std::memory_order_acquire) != 0;
  }
};

namespace {

// Waits until pred holds, re-checking each time another thread announces a
// step through the same condition.
class Steps {
 public:
  void Note(const std::string& s) {
    {
      std::lock_guard lock(mu_);
      order_ += s;
    }
    cv_.notify_all();
  }
  void WaitFor(size_t n) {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return order_.size() >= n; });
  }
  std::string Order() {
    std::lock_guard lock(mu_);
    return order_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::string order_;  // one letter per step
};

// Two values that writers change together; a reader under the shared lock
// must always see them equal. More threads than there are slots, so that
// the shared counter of the threads without a slot is used as well.
TEST(ReadMostlyLock, ReadersNeverSeeAHalfDoneWrite) {
  ReadMostlyLock lock;
  int64_t a = 0;
  int64_t b = 0;
  std::atomic<int64_t> torn{0};
  constexpr int kReaders = ReadMostlyLock::kReaderSlots + 6;
  constexpr int kWriters = 2;
  std::vector<std::thread> threads;
  for (int t = 0; t < kReaders; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        std::shared_lock r(lock);
        if (a != b) torn.fetch_add(1);
      }
    });
  }
  for (int t = 0; t < kWriters; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        std::unique_lock w(lock);
        ++a;
        ++b;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(a, kWriters * 200);
  EXPECT_EQ(b, a);
}

// A writer that waits for a reader inside goes before the readers that come
// after it.
TEST(ReadMostlyLock, AWaitingWriterGoesBeforeLaterReaders) {
  ReadMostlyLock lock;
  Steps steps;
  lock.lock_shared();  // the reader inside
  std::thread writer([&] {
    std::unique_lock w(lock);
    steps.Note("W");
  });
  // The writer has announced itself once the flag is up.
  while (!ReadMostlyLockProbe::WriterAnnounced(lock)) std::this_thread::yield();
  std::thread reader([&] {
    std::shared_lock r(lock);
    steps.Note("R");
  });
  lock.unlock_shared();
  steps.WaitFor(2);
  writer.join();
  reader.join();
  EXPECT_EQ(steps.Order(), "WR");
}

// The shared lock is shared: a second reader gets in while the first holds
// it, on its own thread.
TEST(ReadMostlyLock, ReadersShare) {
  ReadMostlyLock lock;
  std::shared_lock first(lock);
  bool inside = false;
  std::thread other([&] {
    std::shared_lock second(lock);
    inside = true;
  });
  other.join();
  EXPECT_TRUE(inside);
}

// A thread's slot is given back when the thread ends and taken by the next
// thread that asks.
TEST(ReadMostlyLock, SlotsAreGivenBackWhenAThreadEnds) {
  int first = -2;
  std::thread([&] { first = ReadMostlyLock::ThreadSlot(); }).join();
  int second = -2;
  std::thread([&] { second = ReadMostlyLock::ThreadSlot(); }).join();
  EXPECT_GE(first, 0);
  EXPECT_EQ(second, first);
}

// Threads beyond the slots get none and still lock.
TEST(ReadMostlyLock, ThreadsBeyondTheSlotsShareOneCounter) {
  ReadMostlyLock lock;
  std::mutex mu;
  std::condition_variable cv;
  int started = 0;
  bool release = false;
  constexpr int kThreads = ReadMostlyLock::kReaderSlots + 2;
  std::vector<int> slots(kThreads, -2);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::shared_lock r(lock);  // held while every thread lives
      std::unique_lock l(mu);
      slots[t] = ReadMostlyLock::ThreadSlot();
      ++started;
      cv.notify_all();
      cv.wait(l, [&] { return release; });
    });
  }
  {
    std::unique_lock l(mu);
    cv.wait(l, [&] { return started == kThreads; });
    release = true;
  }
  cv.notify_all();
  for (std::thread& t : threads) t.join();
  int without = 0;
  for (int s : slots) without += s == -1 ? 1 : 0;
  // The test's own thread may hold a slot, so at least two go without.
  EXPECT_GE(without, 2);
  // All of them released: a writer gets in.
  std::unique_lock w(lock);
}

}  // namespace
}  // namespace omnix::engine
