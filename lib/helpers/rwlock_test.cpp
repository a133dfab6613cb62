#include "lib/helpers/rwlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace omnix::helpers {

// Lets the tests see who waits, so that they can order threads without sleeps.
struct RWLockProbe {
  // Whether a writer has announced itself (holds or waits for the lock).
  static bool writerAnnounced(const RWLock& l) { return l.readerCount_.load() < 0; }
  // Readers inside or queued, not counting the writer's mark.
  static int32_t readers(const RWLock& l) {
    int32_t c = l.readerCount_.load();
    return c < 0 ? c + RWLock::kMaxReaders : c;
  }
  // Readers that the announced writer still waits for.
  static int32_t awaited(const RWLock& l) { return l.readerWait_.load(); }
};

namespace {

// Spins (yielding) until cond holds.
template <class Cond>
void waitUntil(Cond cond) {
  while (!cond()) std::this_thread::yield();
}

// A writer that waits goes before a reader that arrives after it, and the
// reader that held the lock finishes first.
TEST(RWLock, WaitingWriterGoesBeforeLaterReader) {
  RWLock lock;
  std::mutex orderMux;
  std::vector<std::string> order;
  auto record = [&](const char* who) {
    std::lock_guard<std::mutex> g(orderMux);
    order.push_back(who);
  };

  lock.lock_shared();  // the reader inside
  std::thread writer([&] {
    std::unique_lock<RWLock> w(lock);
    record("writer");
  });
  waitUntil([&] { return RWLockProbe::writerAnnounced(lock) && RWLockProbe::awaited(lock) == 1; });

  std::thread lateReader([&] {
    std::shared_lock<RWLock> r(lock);
    record("late reader");
  });
  waitUntil([&] { return RWLockProbe::readers(lock) == 2; });  // queued behind the writer

  {
    std::lock_guard<std::mutex> g(orderMux);
    EXPECT_TRUE(order.empty());  // neither got in while the first reader holds the lock
  }
  record("first reader done");
  lock.unlock_shared();
  writer.join();
  lateReader.join();
  EXPECT_EQ(order, (std::vector<std::string>{"first reader done", "writer", "late reader"}));
}

TEST(RWLock, WriterWaitsForEveryReaderInside) {
  RWLock lock;
  lock.lock_shared();
  lock.lock_shared();
  std::atomic<bool> in{false};
  std::thread writer([&] {
    lock.lock();
    in = true;
    lock.unlock();
  });
  waitUntil([&] { return RWLockProbe::awaited(lock) == 2; });
  lock.unlock_shared();
  EXPECT_EQ(RWLockProbe::awaited(lock), 1);
  EXPECT_FALSE(in);
  lock.unlock_shared();
  writer.join();
  EXPECT_TRUE(in);
  EXPECT_EQ(RWLockProbe::readers(lock), 0);
  EXPECT_FALSE(RWLockProbe::writerAnnounced(lock));
}

TEST(RWLock, ReadersShareTheLock) {
  RWLock lock;
  std::shared_lock<RWLock> mine(lock);
  std::latch otherIn(1);
  std::thread other([&] {
    std::shared_lock<RWLock> theirs(lock);
    otherIn.count_down();  // got in while we hold it
  });
  otherIn.wait();
  other.join();
}

// Readers and writers hammer the lock: a reader never sees a writer's half
// done change, and writers never overlap. Meant for ThreadSanitizer too.
TEST(RWLock, ExclusionUnderLoad) {
  RWLock lock;
  int64_t a = 0, b = 0;  // a writer keeps them equal; plain ints on purpose
  std::atomic<int> torn{0};
  constexpr int kThreads = 6;
  constexpr int kRounds = 3000;
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < kRounds; ++i) {
        if ((i + t) % 4 == 0) {
          std::unique_lock<RWLock> w(lock);
          ++a;
          std::this_thread::yield();
          ++b;
        } else {
          std::shared_lock<RWLock> r(lock);
          if (a != b) ++torn;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, kThreads * kRounds / 4);
}

}  // namespace
}  // namespace omnix::helpers
