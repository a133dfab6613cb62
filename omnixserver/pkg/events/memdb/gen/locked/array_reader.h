// The read view of an array, handed to the callbacks of Array::Read and, inside
// an ArrayWriter, of Array::Write. Valid only during that callback.
#pragma once

#include <cstdint>
#include <utility>

namespace omnix::locked {

template <class T, class K>
class Array;

template <class T, class K>
class ArrayReader {
 public:
  // The item stored under `key` and true, or the empty item and false; a key
  // outside the array counts as absent.
  std::pair<T, bool> Get(K key) const {
    const auto& a = *array;
    if (a.itemsMap_) {
      auto it = a.itemsMap_->find(key);
      if (it == a.itemsMap_->end()) return {T{}, false};
      return {it->second, true};
    }
    if (key < 0 || static_cast<uint64_t>(key) >= a.items_.size()) return {T{}, false};
    const size_t slot = static_cast<size_t>(key);
    return {a.items_[slot], a.itemsSet_[slot] != 0};
  }

  // The number of items held.
  int64_t Count() const { return array->itemsCount_; }

  // Calls fn(item) for every item: in ascending key order.
  template <class Fn>
  void Iterate(Fn&& fn) const {
    IterateKey([&fn](const T& item, K) { fn(item); });
  }

  // Calls fn(item, key) for every item: in ascending key order.
  template <class Fn>
  void IterateKey(Fn&& fn) const {
    const auto& a = *array;
    if (a.itemsMap_) {
      for (const auto& [key, item] : *a.itemsMap_) fn(item, key);
      return;
    }
    for (size_t slot = 0; slot < a.items_.size(); ++slot) {
      if (a.itemsSet_[slot]) fn(a.items_[slot], static_cast<K>(slot));
    }
  }

 protected:
  friend class Array<T, K>;

  explicit ArrayReader(Array<T, K>* a) : array(a) {}

  Array<T, K>* array;  // the container this view reads
};

}  // namespace omnix::locked
