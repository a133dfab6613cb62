// What every container shares: the loaded flag, the reader/writer lock, the
// use stamp and the idle unloading.
//
// Ordering that the containers rely on: an access stamps the container before
// it looks at the loaded flag or takes any lock; Read tests the flag before and
// again after taking the exclusive lock, so concurrent first readers load
// once; the flag and the stamp are atomics so that a Read of a loaded container
// takes only the shared lock and ReduceMem can decide without a lock that there
// is nothing to do.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "lib/helpers/rwlock.h"
#include "lib/log/errors/errors.h"
#include "omnixserver/pkg/events/memdb/gen/locked/now.h"

namespace omnix::locked {

// Tests reach the containers' internals through this; it has no definition in
// the library.
struct TestPeer;

namespace detail {

class Lifecycle {
 public:
  explicit Lifecycle(std::chrono::nanoseconds cacheTTL) : cacheTTL_(cacheTTL) {}
  Lifecycle(const Lifecycle&) = delete;
  Lifecycle& operator=(const Lifecycle&) = delete;

  // Records an access.
  void stamp() { lastUse_.store(getNow(), std::memory_order_relaxed); }

  bool isLoaded() const { return itemsLoaded_.load(std::memory_order_acquire); }

  helpers::RWLock& mux() { return itemsMux_; }

  // The part of Read before the shared lock: stamp, then load under the
  // exclusive lock unless loaded. `load` returns an error and leaves the
  // content untouched on failure.
  template <class Load>
  errors::Error prepareRead(Load&& load) {
    stamp();
    if (!itemsLoaded_.load(std::memory_order_acquire)) {
      std::lock_guard<helpers::RWLock> lock(itemsMux_);
      if (!itemsLoaded_.load(std::memory_order_relaxed)) {
        if (errors::Error err = load()) return err;
        stamp();
        itemsLoaded_.store(true, std::memory_order_release);
      }
    }
    return nullptr;
  }

  // The load step of Write, called with the exclusive lock held. No second
  // stamp: the one at the start of Write stands.
  template <class Load>
  errors::Error loadLocked(Load&& load) {
    if (itemsLoaded_.load(std::memory_order_relaxed)) return nullptr;
    if (errors::Error err = load()) return err;
    itemsLoaded_.store(true, std::memory_order_release);
    return nullptr;
  }

  // Unloads through `unload` (called with the exclusive lock held) when the
  // container is loaded, has a cache time and has been idle that long.
  template <class Unload>
  void reduceMem(Unload&& unload) {
    if (!itemsLoaded_.load(std::memory_order_acquire)) return;
    if (cacheTTL_ == std::chrono::nanoseconds::zero()) return;
    if (idle() < cacheTTL_) return;
    std::lock_guard<helpers::RWLock> lock(itemsMux_);
    if (idle() < cacheTTL_) return;  // an access came in between
    itemsLoaded_.store(false, std::memory_order_release);
    unload();
  }

 private:
  friend struct omnix::locked::TestPeer;

  // Time since the last stamp, at full clock resolution.
  std::chrono::nanoseconds idle() const {
    return wallNow() - stampTime(lastUse_.load(std::memory_order_relaxed));
  }

  const std::chrono::nanoseconds cacheTTL_;  // idle time before unloading; 0 = never
  std::atomic<bool> itemsLoaded_{false};     // true from a successful load until the unload
  helpers::RWLock itemsMux_;                 // guards the content and the loading
  std::atomic<int32_t> lastUse_{0};          // getNow of the latest access (Unix seconds)
};

}  // namespace detail
}  // namespace omnix::locked
