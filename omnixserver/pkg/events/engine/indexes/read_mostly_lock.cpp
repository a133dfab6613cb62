#include "omnixserver/pkg/events/engine/indexes/read_mostly_lock.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <bitset>
#include <exception>
#include <thread>

namespace omnix::engine {

namespace {

// ThreadSanitizer knows nothing of membarrier, so its builds use the
// ordinary barrier that it understands.
#if defined(__SANITIZE_THREAD__)
constexpr bool kMayUseHeavyBarrier = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kMayUseHeavyBarrier = false;
#else
constexpr bool kMayUseHeavyBarrier = true;
#endif
#else
constexpr bool kMayUseHeavyBarrier = true;
#endif

long membarrier(int cmd) { return syscall(SYS_membarrier, cmd, 0U, 0); }

// The slot numbers in use, process-wide.
struct slotRegistry {
  std::mutex mux;                                  // guards used
  std::bitset<ReadMostlyLock::kReaderSlots> used;  // slots held by a living thread
};
slotRegistry& Registry() {
  // Never destroyed: threads may end after the statics are gone.
  static slotRegistry* r = new slotRegistry;
  return *r;
}

// Gives the thread's slot back when the thread ends. A thread that ends
// holds no lock, so its slot is clear in every lock.
struct slotReturn {
  int* slot = nullptr;  // the thread's slot variable
  ~slotReturn() {
    if (slot == nullptr || *slot < 0) return;
    slotRegistry& r = Registry();
    std::lock_guard lock(r.mux);
    r.used.reset(static_cast<size_t>(*slot));
    *slot = -1;
  }
};

}  // namespace

constinit thread_local int ReadMostlyLock::threadSlot_ = ReadMostlyLock::kUnclaimed;

int ReadMostlyLock::claimSlot() {
  thread_local slotReturn giveBack;
  slotRegistry& r = Registry();
  std::lock_guard lock(r.mux);
  for (int i = 0; i < kReaderSlots; ++i) {
    if (!r.used.test(static_cast<size_t>(i))) {
      r.used.set(static_cast<size_t>(i));
      giveBack.slot = &threadSlot_;
      return i;
    }
  }
  return -1;
}

bool ReadMostlyLock::registerHeavyBarrier() {
  if (!kMayUseHeavyBarrier) return false;
  const long cmds = membarrier(MEMBARRIER_CMD_QUERY);
  if (cmds < 0 || (cmds & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0) return false;
  return membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
}

void ReadMostlyLock::heavyBarrier() {
  // Registered before LightReaders answered true, so it cannot fail but
  // for a kernel that lost the command, which would be a broken system.
  if (membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0) std::terminate();
}

void ReadMostlyLock::lockSharedShared() {
  for (;;) {
    overflow_.fetch_add(1, std::memory_order_seq_cst);
    if (writer_.load(std::memory_order_seq_cst) == 0) return;
    overflow_.fetch_sub(1, std::memory_order_release);
    waitForWriter();
  }
}

void ReadMostlyLock::waitForWriter() {
  std::unique_lock lock(waitMux_);
  writerDone_.wait(lock, [this] { return writer_.load(std::memory_order_acquire) == 0; });
}

namespace {

// Waits for a reader to leave; readers hold the lock for one lookup, so a
// short spin mostly suffices.
template <class Clear>
void waitUntil(Clear&& clear) {
  for (int spins = 0; !clear(); ++spins) {
    if (spins < 64) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    } else {
      std::this_thread::yield();
    }
  }
}

}  // namespace

void ReadMostlyLock::lock() {
  writerMux_.lock();
  writer_.store(1, std::memory_order_seq_cst);
  // Every reader's mark is now visible here, or that reader sees writer_.
  if (LightReaders()) heavyBarrier();
  for (slot& s : slots_) {
    waitUntil([&] { return s.readers.load(std::memory_order_acquire) == 0; });
  }
  waitUntil([&] { return overflow_.load(std::memory_order_acquire) == 0; });
}

void ReadMostlyLock::unlock() {
  {
    std::lock_guard lock(waitMux_);
    writer_.store(0, std::memory_order_release);
  }
  writerDone_.notify_all();
  writerMux_.unlock();
}

}  // namespace omnix::engine
