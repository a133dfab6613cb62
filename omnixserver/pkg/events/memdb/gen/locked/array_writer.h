// The write view of an array, handed to the callbacks of Array::Write. Offers
// every read operation as well. Valid only during that callback.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "omnixserver/pkg/events/memdb/gen/locked/array_reader.h"

namespace omnix::locked {

template <class T, class K>
class ArrayWriter : public ArrayReader<T, K> {
 public:
  // Stores the item under `key`, replacing an item stored there. A negative
  // key, or a key of at least minKeyForMap that is more than four times the
  // count, switches the container to the map form for good (until Clear or an
  // unload). In array form a key beyond the end grows the array by a quarter
  // of its length plus ten slots past the key, so that numbers issued in
  // rising order rarely reallocate.
  void Set(K key, T item) {
    auto& a = *this->array;
    if (!a.itemsMap_ && a.wantsMap(key, a.itemsCount_)) a.switchToMap();
    if (a.itemsMap_) {
      auto [it, added] = a.itemsMap_->insert_or_assign(key, std::move(item));
      if (added) ++a.itemsCount_;
      return;
    }
    const size_t slot = static_cast<size_t>(key);
    const size_t length = a.items_.size();
    if (slot >= length) {
      const size_t grown = slot + length / 4 + 10;
      a.items_.resize(grown);
      a.itemsSet_.resize(grown, 0);
    }
    a.items_[slot] = std::move(item);
    if (!a.itemsSet_[slot]) {
      a.itemsSet_[slot] = 1;
      ++a.itemsCount_;
    }
  }

  // Removes the item under `key`; a missing key or one beyond the array
  // changes nothing. The array never shrinks.
  void Remove(K key) {
    auto& a = *this->array;
    if (a.itemsMap_) {
      if (a.itemsMap_->erase(key) > 0) --a.itemsCount_;
      return;
    }
    if (key < 0 || static_cast<uint64_t>(key) >= a.items_.size()) return;
    const size_t slot = static_cast<size_t>(key);
    if (!a.itemsSet_[slot]) return;
    a.items_[slot] = T{};
    a.itemsSet_[slot] = 0;
    --a.itemsCount_;
  }

  // Removes everything; the container is back in array form with no slots.
  void Clear() { this->array->dropItems(); }

 private:
  friend class Array<T, K>;

  explicit ArrayWriter(Array<T, K>* a) : ArrayReader<T, K>(a) {}
};

}  // namespace omnix::locked
