// A secondary key of a map: a value (such as an invoice number) to the primary
// keys of all items that have it.
//
// Built from the table on the first lookup, then kept current item by item by
// the map, removals included; the map resets it on Clear and on unload. A key
// that is never looked up is never built and costs nothing on changes.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lib/helpers/rwlock.h"
#include "omnixserver/pkg/events/memdb/gen/locked/hash.h"
#include "omnixserver/pkg/events/memdb/gen/locked/map_key.h"

namespace omnix::locked {

struct TestPeer;

// T is the map's item type, V the secondary value, K the map's primary key.
template <class T, class V, class K, class Hash = locked::Hash<V>>
class MapIndexKey final : public MapKey<T> {
 public:
  // Gives an item's primary key; must agree with the map's key getter.
  using PKGetter = std::function<K(const T&)>;
  // Gives the value by which items are grouped.
  using KeyGetter = std::function<V(const T&)>;

  // A key without index; register it with the map's AddKey.
  MapIndexKey(PKGetter pkGetter, KeyGetter keyGetter)
      : pkGetter_(std::move(pkGetter)), keyGetter_(std::move(keyGetter)) {}
  MapIndexKey(const MapIndexKey&) = delete;
  MapIndexKey& operator=(const MapIndexKey&) = delete;

  // A new list of the items whose value equals `key`, or nothing (not an empty
  // list) when there are none. `reader` is the view of the map the key was
  // added to, inside its Read or Write. Items present when the key was built
  // come first in walk order; later changes append, so an updated item moves to
  // the end of its value's list.
  template <class Reader>
  std::optional<std::vector<T>> GetItems(const Reader& reader, const V& key) {
    const std::vector<K>& pks = getPKs(reader, key);
    std::vector<T> out;
    for (const K& pk : pks) {
      auto [item, ok] = reader.GetByPK(pk);
      if (ok) out.push_back(std::move(item));
    }
    if (out.empty()) return std::nullopt;
    return out;
  }

 private:
  friend struct TestPeer;

  // The stored primary keys of `key`, building the index when it is absent.
  // The list is read after this key's lock is released: once built, it changes
  // only under the map's exclusive lock, which excludes the caller.
  template <class Reader>
  const std::vector<K>& getPKs(const Reader& reader, const V& key) {
    {
      std::shared_lock<helpers::RWLock> lock(mux_);
      if (keyToIndex_) return lookup(key);
    }
    std::lock_guard<helpers::RWLock> lock(mux_);
    if (!keyToIndex_) {
      keyToIndex_.emplace();
      reader.Iterate(
          [this](const T& item) { (*keyToIndex_)[keyGetter_(item)].push_back(pkGetter_(item)); });
    }
    return lookup(key);
  }

  const std::vector<K>& lookup(const V& key) const {
    static const std::vector<K> kNone;
    auto it = keyToIndex_->find(key);
    return it == keyToIndex_->end() ? kNone : it->second;
  }

  void clear() override {
    std::lock_guard<helpers::RWLock> lock(mux_);
    keyToIndex_.reset();
  }

  void removeItem(const T& item) override {
    std::lock_guard<helpers::RWLock> lock(mux_);
    if (!keyToIndex_) return;
    // Only the first occurrence goes; an emptied list stays as an empty entry.
    const K pk = pkGetter_(item);
    std::vector<K>& pks = (*keyToIndex_)[keyGetter_(item)];
    for (auto it = pks.begin(); it != pks.end(); ++it) {
      if (*it == pk) {
        pks.erase(it);
        break;
      }
    }
  }

  void setItem(const T& item) override {
    std::lock_guard<helpers::RWLock> lock(mux_);
    if (!keyToIndex_) return;
    (*keyToIndex_)[keyGetter_(item)].push_back(pkGetter_(item));
  }

  const PKGetter pkGetter_;    // an item's primary key
  const KeyGetter keyGetter_;  // an item's secondary value
  // Value to the primary keys of its items; absent = not built.
  std::optional<std::unordered_map<V, std::vector<K>, Hash>> keyToIndex_;
  helpers::RWLock mux_;  // the key's own lock; a leaf taken after the map's lock
};

}  // namespace omnix::locked
