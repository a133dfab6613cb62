// Test access to the containers' internals (the key maps, the array's slots,
// the use stamp). Included by the tests only.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "omnixserver/pkg/events/memdb/gen/locked/array.h"
#include "omnixserver/pkg/events/memdb/gen/locked/doublemap.h"
#include "omnixserver/pkg/events/memdb/gen/locked/item.h"
#include "omnixserver/pkg/events/memdb/gen/locked/list.h"
#include "omnixserver/pkg/events/memdb/gen/locked/map.h"

namespace omnix::locked {

struct TestPeer {
  // The container's use stamp.
  template <class C>
  static int32_t lastUse(const C& c) {
    return c.life_.lastUse_.load();
  }

  // Whether the list's primary key map is built.
  template <class T, class K, class H>
  static bool primaryBuilt(const List<T, K, H>& l) {
    return l.primaryKey_->keyToIndex_.has_value();
  }

  // The number of entries of a secondary key's map; nothing when not built.
  template <class T, class K, class H>
  static std::optional<size_t> entries(const IndexKey<T, K, H>& k) {
    if (!k.keyToIndex_) return std::nullopt;
    return k.keyToIndex_->size();
  }
  template <class T, class V, class K, class H>
  static std::optional<size_t> entries(const MapIndexKey<T, V, K, H>& k) {
    if (!k.keyToIndex_) return std::nullopt;
    return k.keyToIndex_->size();
  }

  // The stored places of `key` in a built secondary key (empty when absent).
  template <class T, class K, class H>
  static std::vector<int64_t> places(const IndexKey<T, K, H>& k, const K& key) {
    if (!k.keyToIndex_) return {};
    auto it = k.keyToIndex_->find(key);
    return it == k.keyToIndex_->end() ? std::vector<int64_t>{} : it->second;
  }

  // The array's slot count (array form) and whether it is in map form.
  template <class T, class K>
  static size_t slots(const Array<T, K>& a) {
    return a.items_.size();
  }
  template <class T, class K>
  static bool mapForm(const Array<T, K>& a) {
    return a.itemsMap_.has_value();
  }
};

}  // namespace omnix::locked
