// A secondary, non-unique key of a list: the places of all items that share a
// key value (result definitions by name, vouchers by code, lookup-table rows by
// their four index texts, raw-data rules by result).
//
// The map holds places only, never items, and no reference to the list: the
// view to read from comes with each lookup. It is built from the list on the
// first lookup, the list keeps it current through setItem and removeItem while
// it exists, and the list drops it (clear) after a removal, a Clear and an
// unload; the next lookup builds it again. A list that is never searched
// through the key never builds it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lib/helpers/rwlock.h"
#include "omnixserver/pkg/events/memdb/gen/locked/hash.h"
#include "omnixserver/pkg/events/memdb/gen/locked/list_key.h"

namespace omnix::locked {

struct TestPeer;

template <class T, class K, class Hash = locked::Hash<K>>
class IndexKey final : public ListKey<T> {
 public:
  // Gives an item's key; pure, takes no lock. Keys compare by value (texts
  // byte for byte: owners that ignore case fold it here).
  using KeyGetter = std::function<K(const T&)>;

  explicit IndexKey(KeyGetter keyGetter) : keyGetter_(std::move(keyGetter)) {}
  IndexKey(const IndexKey&) = delete;
  IndexKey& operator=(const IndexKey&) = delete;

  // The items whose key equals `key`, in list order; empty when none. Call it
  // inside a Read or Write of the list that the key was added to, with the
  // view that callback got.
  template <genListReader<T> V>
  std::vector<T> GetItems(const V& view, const K& key) {
    const std::vector<int64_t>& places = getIndexes(view, key);
    std::vector<T> items;
    items.reserve(places.size());
    for (int64_t place : places) items.push_back(view.getByIndex(place));
    return items;
  }

 private:
  friend struct TestPeer;

  // The stored places of `key` (ascending), building the map when it is
  // absent. The list is read after this key's lock is released: that is safe
  // because a built map changes only under the list's exclusive lock, which no
  // one holds while the caller holds the list's lock.
  template <genListReader<T> V>
  const std::vector<int64_t>& getIndexes(const V& view, const K& key) {
    {
      std::shared_lock<helpers::RWLock> lock(mux_);
      if (keyToIndex_) return lookup(key);
    }
    std::lock_guard<helpers::RWLock> lock(mux_);
    if (!keyToIndex_) {
      // Another caller may have built it while we waited for the lock.
      keyToIndex_.emplace();
      for (int64_t i = 0; i < view.Length(); ++i) {
        (*keyToIndex_)[keyGetter_(view.getByIndex(i))].push_back(i);
      }
    }
    return lookup(key);
  }

  // A lookup never creates an entry.
  const std::vector<int64_t>& lookup(const K& key) const {
    static const std::vector<int64_t> kNone;
    auto it = keyToIndex_->find(key);
    return it == keyToIndex_->end() ? kNone : it->second;
  }

  void clear() override {
    std::lock_guard<helpers::RWLock> lock(mux_);
    keyToIndex_.reset();
  }

  void removeItem(const T& item, int64_t place) override {
    std::lock_guard<helpers::RWLock> lock(mux_);
    if (!keyToIndex_) return;
    // Only the first equal place goes; an absent key is left with an empty
    // entry, which behaves as absent.
    std::vector<int64_t>& places = (*keyToIndex_)[keyGetter_(item)];
    for (auto it = places.begin(); it != places.end(); ++it) {
      if (*it == place) {
        places.erase(it);
        break;
      }
    }
  }

  void setItem(const T& item, int64_t place) override {
    std::lock_guard<helpers::RWLock> lock(mux_);
    if (!keyToIndex_) return;
    // Insert from the back: changes come in rising place order, so the new
    // place is nearly always last already. An equal place stays in front.
    std::vector<int64_t>& places = (*keyToIndex_)[keyGetter_(item)];
    places.push_back(place);
    for (size_t i = places.size() - 1; i > 0 && places[i - 1] > places[i]; --i) {
      std::swap(places[i - 1], places[i]);
    }
  }

  const KeyGetter keyGetter_;  // an item's key
  // Key to the ascending places of its items; absent = not built.
  std::optional<std::unordered_map<K, std::vector<int64_t>, Hash>> keyToIndex_;
  helpers::RWLock mux_;  // the key's own lock; a leaf taken after the list's lock
};

// A new secondary key, not built. Hand it to the list's AddKey before the list
// is shared.
template <class T, class K, class Hash = locked::Hash<K>>
std::shared_ptr<IndexKey<T, K, Hash>> NewIndexKey(
    typename IndexKey<T, K, Hash>::KeyGetter keyGetter) {
  return std::make_shared<IndexKey<T, K, Hash>>(std::move(keyGetter));
}

}  // namespace omnix::locked
