// Locked containers of an open event.
//
// Every table of an open event lives in one of these containers: the sorted
// list with a primary key (List, list.h) and its secondary keys (IndexKey), the
// hash table (Map), the copy-on-write map (DoubleMap), the table indexed by
// participant number (Array) and the single lazily loaded value (Item, here).
//
// What they all share: a container is created empty and unloaded with a loader
// and a cache time; the first Read or Write loads it; its content is reached
// only inside a callback that gets a reader view under the shared lock or a
// writer view under the exclusive lock; every access stamps it with the time
// of the package clock (now.h), and ReduceMem drops the content once it has
// been idle for its cache time (0: never), so the next access loads afresh.
//
// The containers hold references (shared pointers) to records that belong to
// whoever built them and never change a record; owners replace a stored record
// by a changed copy. They raise no errors of their own: a loader's or a
// callback's error passes through Read and Write unchanged, and a failed load
// leaves the container unloaded so the next access tries again.
//
// The lock prefers writers and is neither re-entrant nor upgradable: a callback
// must not call Read or Write of its own container, nor keep a view after it
// returns. Callbacks may use other containers.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "lib/log/errors/errors.h"
#include "omnixserver/pkg/events/memdb/gen/locked/lifecycle.h"

namespace omnix::locked {

// One lazily loaded value; T is a reference to a record of the owner (a
// shared pointer), empty while nothing is held.
template <class T>
class Item {
 public:
  // Gives the value to hold, or an error.
  using Loader = std::function<errors::Result<T>()>;

  // A new, unloaded Item holding the empty value. Without a loader the first
  // access "loads" the empty value.
  Item(Loader loader, std::chrono::nanoseconds cacheTTL)
      : loader_(std::move(loader)), life_(cacheTTL) {}
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;

  // Runs fn(const T& value) -> errors::Error under the shared lock, loading
  // first when needed. Returns the load error (fn not run) or fn's error.
  template <class Fn>
  errors::Error Read(Fn&& fn) {
    if (errors::Error err = life_.prepareRead([this] { return load(); })) return err;
    std::shared_lock<helpers::RWLock> lock(life_.mux());
    return fn(static_cast<const T&>(item_));
  }

  // Runs fn(const T& value) -> errors::Result<T> under the exclusive lock,
  // loading first when needed, and stores the value fn returns also when fn
  // reports an error. Returns the load error (fn not run) or fn's error.
  template <class Fn>
  errors::Error Write(Fn&& fn) {
    life_.stamp();
    std::lock_guard<helpers::RWLock> lock(life_.mux());
    if (errors::Error err = life_.loadLocked([this] { return load(); })) return err;
    errors::Result<T> res = fn(static_cast<const T&>(item_));
    item_ = std::move(res.value);
    return res.err;
  }

  // Drops the value when loaded, with a cache time, and idle at least that long.
  void ReduceMem() {
    life_.reduceMem([this] { item_ = T{}; });
  }

  // Whether the value is loaded; takes no lock.
  bool IsLoaded() const { return life_.isLoaded(); }

 private:
  friend struct TestPeer;

  // Called with the exclusive lock held.
  errors::Error load() {
    if (!loader_) return nullptr;
    auto [value, err] = loader_();
    if (err) return err;
    item_ = std::move(value);
    return nullptr;
  }

  const Loader loader_;     // fills the value on first use; may be empty
  detail::Lifecycle life_;  // cache time, loaded flag, lock and use stamp
  T item_{};                // the value; empty until loaded and after an unload
};

// A new, unloaded Item.
template <class T>
std::unique_ptr<Item<T>> NewItem(typename Item<T>::Loader loader,
                                 std::chrono::nanoseconds cacheTTL) {
  return std::make_unique<Item<T>>(std::move(loader), cacheTTL);
}

}  // namespace omnix::locked
