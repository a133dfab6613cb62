// The primary key of a list: a hash map from key to the item's place, built
// lazily from the list on the first lookup and kept current by the list.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

#include "lib/helpers/rwlock.h"
#include "omnixserver/pkg/events/memdb/gen/locked/hash.h"
#include "omnixserver/pkg/events/memdb/gen/locked/list_key.h"

namespace omnix::locked {

template <class T, class K, class Hash>
class ListReader;
struct TestPeer;

template <class T, class K, class Hash = locked::Hash<K>>
class UniqueKey {
 public:
  // Gives an item's key.
  using KeyGetter = std::function<K(const T&)>;

  explicit UniqueKey(KeyGetter keyGetter) : keyGetter_(std::move(keyGetter)) {}
  UniqueKey(const UniqueKey&) = delete;
  UniqueKey& operator=(const UniqueKey&) = delete;

  // The item stored under `key` in the list seen through `view`, and true; or
  // the empty item and false.
  template <genListReader<T> V>
  std::pair<T, bool> GetItem(const V& view, const K& key) {
    auto [place, ok] = getIndex(view, key);
    if (!ok) return {T{}, false};
    return {view.getByIndex(place), true};
  }

 private:
  friend class List<T, K, Hash>;
  friend class ListReader<T, K, Hash>;
  friend class ListWriter<T, K, Hash>;
  friend struct TestPeer;

  K getKey(const T& item) const { return keyGetter_(item); }

  // The place of `key`, building the map from the view when it is absent.
  // Several readers that hold the list's shared lock may get here at once
  // while the map is absent: the first builds it under this key's exclusive
  // lock, the others wait and then find it built.
  template <genListReader<T> V>
  std::pair<int64_t, bool> getIndex(const V& view, const K& key) {
    {
      std::shared_lock<helpers::RWLock> lock(mux_);
      if (keyToIndex_) return lookup(key);
    }
    std::lock_guard<helpers::RWLock> lock(mux_);
    if (!keyToIndex_) {
      keyToIndex_.emplace();
      // A key that occurs twice keeps the higher place.
      for (int64_t i = 0; i < view.Length(); ++i) {
        (*keyToIndex_)[keyGetter_(view.getByIndex(i))] = i;
      }
    }
    return lookup(key);
  }

  // Called with the list's exclusive lock held. Without a map nothing is done:
  // the map is built from the list on the next lookup.
  void setItem(const T& item, int64_t place) {
    std::lock_guard<helpers::RWLock> lock(mux_);
    if (keyToIndex_) (*keyToIndex_)[keyGetter_(item)] = place;
  }

  void removeItem(const T& item) {
    std::lock_guard<helpers::RWLock> lock(mux_);
    if (keyToIndex_) keyToIndex_->erase(keyGetter_(item));
  }

  void clear() {
    std::lock_guard<helpers::RWLock> lock(mux_);
    keyToIndex_.reset();
  }

  std::pair<int64_t, bool> lookup(const K& key) const {
    auto it = keyToIndex_->find(key);
    if (it == keyToIndex_->end()) return {0, false};
    return {it->second, true};
  }

  const KeyGetter keyGetter_;  // an item's key
  // Key to the item's place (0-based); absent until the first lookup and again
  // after clear.
  std::optional<std::unordered_map<K, int64_t, Hash>> keyToIndex_;
  helpers::RWLock mux_;  // the key's own lock; taken after the list's lock
};

// A primary key without map.
template <class T, class K, class Hash = locked::Hash<K>>
std::unique_ptr<UniqueKey<T, K, Hash>> NewUniqueKey(
    typename UniqueKey<T, K, Hash>::KeyGetter keyGetter) {
  return std::make_unique<UniqueKey<T, K, Hash>>(std::move(keyGetter));
}

}  // namespace omnix::locked
