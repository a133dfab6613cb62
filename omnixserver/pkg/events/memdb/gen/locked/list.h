// The locked list: the container of most tables of an open event. An ordered
// list of item references kept in the order of the owner's sorter, a unique
// primary key from key to place, and any number of secondary keys (IndexKey)
// kept in step with every change. Lifecycle, locking and errors as described
// in item.h.
//
// Example:
//   auto list = locked::NewList<RankingPtr, int64_t>(loader, byID, 600s);
//   list->SetSorter(byID);
//   list->AddKey(nameKey);                 // before the list is shared
//   err = list->Read([&](auto& r) { auto [rk, ok] = r.GetByPK(id); ...; return nullptr; });
//   err = list->Write([&](auto& w) { w.AddOrUpdate(changedCopy); return nullptr; });
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "lib/log/errors/errors.h"
#include "omnixserver/pkg/events/memdb/gen/locked/hash.h"
#include "omnixserver/pkg/events/memdb/gen/locked/lifecycle.h"
#include "omnixserver/pkg/events/memdb/gen/locked/list_key.h"
#include "omnixserver/pkg/events/memdb/gen/locked/list_key_index.h"
#include "omnixserver/pkg/events/memdb/gen/locked/list_key_unique.h"
#include "omnixserver/pkg/events/memdb/gen/locked/list_reader.h"
#include "omnixserver/pkg/events/memdb/gen/locked/list_writer.h"

namespace omnix::locked {

// T is a reference to a record of the owner (a shared pointer), K the primary
// key (an integer, a text or a small record with std::hash and ==).
template <class T, class K, class Hash = locked::Hash<K>>
class List {
 public:
  // Reads the whole table.
  using Loader = std::function<errors::Result<std::vector<T>>()>;
  // Gives an item's primary key.
  using KeyGetter = std::function<K(const T&)>;
  // True when a belongs before b; a strict weak order.
  using Sorter = std::function<bool(const T& a, const T& b)>;

  // A new, unloaded list without sorter and without secondary keys.
  List(Loader loader, KeyGetter keyGetter, std::chrono::nanoseconds cacheTTL)
      : loader_(std::move(loader)),
        life_(cacheTTL),
        primaryKey_(NewUniqueKey<T, K, Hash>(std::move(keyGetter))) {}
  List(const List&) = delete;
  List& operator=(const List&) = delete;

  // Sets the order for the next load and later AddOrUpdate calls; items held
  // now are not re-sorted. Takes no lock: call it before the list is shared.
  void SetSorter(Sorter sorter) { sorter_ = std::move(sorter); }

  // Registers a secondary key. Takes no lock: call it before the list is shared.
  void AddKey(std::shared_ptr<ListKey<T>> key) { keys_.push_back(std::move(key)); }

  // Runs fn(ListReader&) -> errors::Error under the shared lock, loading first
  // when needed. Returns the load error (fn not run) or fn's error.
  template <class Fn>
  errors::Error Read(Fn&& fn) {
    if (errors::Error err = life_.prepareRead([this] { return load(); })) return err;
    std::shared_lock<helpers::RWLock> lock(life_.mux());
    ListReader<T, K, Hash> view(this);
    return fn(view);
  }

  // Runs fn(ListWriter&) -> errors::Error under the exclusive lock, loading
  // first when needed. Changes stay whether fn fails or not. Returns the load
  // error (fn not run) or fn's error.
  template <class Fn>
  errors::Error Write(Fn&& fn) {
    life_.stamp();
    std::lock_guard<helpers::RWLock> lock(life_.mux());
    if (errors::Error err = life_.loadLocked([this] { return load(); })) return err;
    ListWriter<T, K, Hash> view(this);
    return fn(view);
  }

  // Unloads when loaded, with a cache time, and idle at least that long.
  void ReduceMem() {
    life_.reduceMem([this] {
      std::vector<T>().swap(items_);
      resetKeys();
    });
  }

  // Whether the list is loaded; takes no lock.
  bool IsLoaded() const { return life_.isLoaded(); }

 private:
  friend class ListReader<T, K, Hash>;
  friend class ListWriter<T, K, Hash>;
  friend struct TestPeer;

  // Called with the exclusive lock held. The keys hold no maps at this point
  // (new list, or cleared by the unload).
  errors::Error load() {
    if (!loader_) return nullptr;
    auto [items, err] = loader_();
    if (err) return err;
    if (sorter_) std::sort(items.begin(), items.end(), sorter_);
    items_ = std::move(items);
    return nullptr;
  }

  // Drops the primary key's map and every secondary key's.
  void resetKeys() {
    primaryKey_->clear();
    for (auto& key : keys_) key->clear();
  }

  const Loader loader_;                                // fills the list; may be empty
  detail::Lifecycle life_;                             // cache time, loaded flag, lock, use stamp
  std::vector<T> items_;                               // the content, in sorter order
  std::unique_ptr<UniqueKey<T, K, Hash>> primaryKey_;  // key to place in items_
  std::vector<std::shared_ptr<ListKey<T>>> keys_;      // secondary keys, in the order added
  Sorter sorter_;                                      // the order of items_; may be empty
};

// A new, unloaded list whose primary key uses keyGetter.
template <class T, class K, class Hash = locked::Hash<K>>
std::unique_ptr<List<T, K, Hash>> NewList(typename List<T, K, Hash>::Loader loader,
                                          typename List<T, K, Hash>::KeyGetter keyGetter,
                                          std::chrono::nanoseconds cacheTTL) {
  return std::make_unique<List<T, K, Hash>>(std::move(loader), std::move(keyGetter), cacheTTL);
}

}  // namespace omnix::locked
