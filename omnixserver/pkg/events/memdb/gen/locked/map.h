// The locked map: for tables that are looked up by a primary key and need no
// order (the event settings, invoices and their source items). A map from
// primary key to item under one reader/writer lock, with any number of
// secondary keys (MapIndexKey) that map a value to the primary keys of all
// items that have it and follow every change item by item. Lifecycle, locking
// and errors as described in item.h.
//
// The table is ordered by primary key so that every walk has the same,
// repeatable order.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "lib/log/errors/errors.h"
#include "omnixserver/pkg/events/memdb/gen/locked/lifecycle.h"
#include "omnixserver/pkg/events/memdb/gen/locked/map_key.h"
#include "omnixserver/pkg/events/memdb/gen/locked/map_key_index.h"
#include "omnixserver/pkg/events/memdb/gen/locked/map_reader.h"
#include "omnixserver/pkg/events/memdb/gen/locked/map_writer.h"

namespace omnix::locked {

// T is a reference to a record of the table (a shared pointer), K the primary
// key (an integer or a small record with <).
template <class T, class K, class Compare = std::less<K>>
class Map {
 public:
  // Reads the whole table.
  using Loader = std::function<errors::Result<std::vector<T>>()>;
  // Gives an item's primary key.
  using KeyGetter = std::function<K(const T&)>;

  // A new, unloaded, empty map without secondary keys. Without a loader a load
  // yields no items.
  Map(Loader loader, KeyGetter keyGetter, std::chrono::nanoseconds cacheTTL)
      : loader_(std::move(loader)), keyGetter_(std::move(keyGetter)), life_(cacheTTL) {}
  Map(const Map&) = delete;
  Map& operator=(const Map&) = delete;

  // Registers a secondary key. Takes no lock: call it before the map is shared.
  void AddKey(std::shared_ptr<MapKey<T>> key) { keys_.push_back(std::move(key)); }

  // Runs fn(MapReader&) -> errors::Error under the shared lock, loading first
  // when needed. Returns the load error (fn not run) or fn's error.
  template <class Fn>
  errors::Error Read(Fn&& fn) {
    if (errors::Error err = life_.prepareRead([this] { return load(); })) return err;
    std::shared_lock<helpers::RWLock> lock(life_.mux());
    MapReader<T, K, Compare> view(this);
    return fn(view);
  }

  // Runs fn(MapWriter&) -> errors::Error under the exclusive lock, loading
  // first when needed. Changes stay whether fn fails or not. Returns the load
  // error (fn not run) or fn's error.
  template <class Fn>
  errors::Error Write(Fn&& fn) {
    life_.stamp();
    std::lock_guard<helpers::RWLock> lock(life_.mux());
    if (errors::Error err = life_.loadLocked([this] { return load(); })) return err;
    MapWriter<T, K, Compare> view(this);
    return fn(view);
  }

  // Unloads when loaded, with a cache time, and idle at least that long.
  void ReduceMem() {
    life_.reduceMem([this] { clearItems(); });
  }

  // Whether the table is loaded; takes no lock.
  bool IsLoaded() const { return life_.isLoaded(); }

 private:
  friend class MapReader<T, K, Compare>;
  friend class MapWriter<T, K, Compare>;
  friend struct TestPeer;

  // Called with the exclusive lock held. A later item with the same primary
  // key replaces an earlier one. The secondary keys are not built now; they
  // build themselves on first use.
  errors::Error load() {
    if (!loader_) return nullptr;
    auto [items, err] = loader_();
    if (err) return err;
    for (T& item : items) {
      K pk = keyGetter_(item);
      items_.insert_or_assign(std::move(pk), std::move(item));
    }
    return nullptr;
  }

  // A new empty table; every secondary key forgets what it built.
  void clearItems() {
    std::map<K, T, Compare>().swap(items_);
    for (auto& key : keys_) key->clear();
  }

  const Loader loader_;                           // reads the table; may be empty
  const KeyGetter keyGetter_;                     // an item's primary key
  detail::Lifecycle life_;                        // cache time, loaded flag, lock, use stamp
  std::map<K, T, Compare> items_;                 // the table, by primary key
  std::vector<std::shared_ptr<MapKey<T>>> keys_;  // secondary keys, in the order added
};

}  // namespace omnix::locked
