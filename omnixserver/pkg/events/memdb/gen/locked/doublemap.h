// The copy-on-write double map: a map from primary key to item whose readers
// never hold the lock while they work (the event's result calculators).
//
// Read hands out the published table as a snapshot, holding the shared lock
// only while it takes the reference. Write copies the published table under the
// exclusive lock, lets the callback change the copy and publishes it only when
// the callback succeeds. A published table is never changed again, so readers
// look up and walk without a lock and see the table as it was when they took
// it; a writer never waits for readers that hold snapshots.
//
// Items are not copied: every generation refers to the same item objects, so
// items guard their own state. Every Write copies the whole table, and every
// snapshot still held keeps its generation alive.
//
// Lifecycle and errors as described in item.h; there are no secondary keys.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "lib/log/errors/errors.h"
#include "omnixserver/pkg/events/memdb/gen/locked/doublemap_reader.h"
#include "omnixserver/pkg/events/memdb/gen/locked/doublemap_writer.h"
#include "omnixserver/pkg/events/memdb/gen/locked/lifecycle.h"

namespace omnix::locked {

template <class T, class K, class Compare = std::less<K>>
class DoubleMap {
 public:
  using Table = std::map<K, T, Compare>;
  // Reads the whole table.
  using Loader = std::function<errors::Result<std::vector<T>>()>;
  // Gives an item's primary key.
  using KeyGetter = std::function<K(const T&)>;

  // A new, unloaded double map publishing an empty table. Without a loader a
  // load yields no items.
  DoubleMap(Loader loader, KeyGetter keyGetter, std::chrono::nanoseconds cacheTTL)
      : loader_(std::move(loader)),
        keyGetter_(std::move(keyGetter)),
        life_(cacheTTL),
        items_(std::make_shared<const Table>()) {}
  DoubleMap(const DoubleMap&) = delete;
  DoubleMap& operator=(const DoubleMap&) = delete;

  // A snapshot of the published table, loading first when needed. On a load
  // error: a reader without items, and the error.
  errors::Result<DoubleMapReader<T, K, Compare>> Read() {
    if (errors::Error err = life_.prepareRead([this] { return load(); })) {
      return {DoubleMapReader<T, K, Compare>(), err};
    }
    std::shared_ptr<const Table> snapshot;
    {
      // A Read that arrives while a Write runs waits for it and then sees the
      // new generation.
      std::shared_lock<helpers::RWLock> lock(life_.mux());
      snapshot = items_.load();
    }
    return {DoubleMapReader<T, K, Compare>(std::move(snapshot)), nullptr};
  }

  // Runs fn(DoubleMapWriter&) -> errors::Error on a copy of the table under the
  // exclusive lock, loading first when needed, and publishes the copy when fn
  // succeeds; when fn fails the copy is dropped. Returns the load error (fn not
  // run) or fn's error.
  template <class Fn>
  errors::Error Write(Fn&& fn) {
    life_.stamp();
    std::lock_guard<helpers::RWLock> lock(life_.mux());
    if (errors::Error err = life_.loadLocked([this] { return load(); })) return err;
    auto copy = std::make_shared<Table>(*items_.load());
    {
      DoubleMapWriter<T, K, Compare> view(keyGetter_, copy);
      if (errors::Error err = fn(view)) return err;
    }
    items_.store(std::move(copy));
    return nullptr;
  }

  // Unloads when loaded, with a cache time, and idle at least that long.
  // Snapshots taken before keep their table.
  void ReduceMem() {
    life_.reduceMem([this] { items_.store(std::make_shared<const Table>()); });
  }

  // Whether the table is loaded; takes no lock.
  bool IsLoaded() const { return life_.isLoaded(); }

 private:
  friend struct TestPeer;

  // Called with the exclusive lock held; a later item with the same key
  // replaces an earlier one. The table is filled before it is published.
  errors::Error load() {
    if (!loader_) return nullptr;
    auto [items, err] = loader_();
    if (err) return err;
    auto table = std::make_shared<Table>();
    for (T& item : items) {
      K pk = keyGetter_(item);
      table->insert_or_assign(std::move(pk), std::move(item));
    }
    items_.store(std::move(table));
    return nullptr;
  }

  const Loader loader_;        // reads the table; may be empty
  const KeyGetter keyGetter_;  // an item's primary key
  detail::Lifecycle life_;     // cache time, loaded flag, lock, use stamp
  // The published table; never changed once published, only replaced.
  std::atomic<std::shared_ptr<const Table>> items_;
};

}  // namespace omnix::locked
