// The write view of a map, handed to the callbacks of Map::Write. Offers every
// read operation on the same live table. Valid only during that callback.
#pragma once

#include <utility>

#include "omnixserver/pkg/events/memdb/gen/locked/map_reader.h"

namespace omnix::locked {

template <class T, class K, class Compare>
class MapWriter : public MapReader<T, K, Compare> {
 public:
  // Stores the item under its primary key, replacing an item with the same
  // key. A secondary key finds the old entry through the value the stored item
  // carries, so store a changed copy rather than changing the stored item's
  // secondary values in place.
  void AddOrUpdate(T item) {
    auto& m = *this->list;
    K pk = m.keyGetter_(item);
    auto it = m.items_.find(pk);
    if (it != m.items_.end()) {
      for (auto& key : m.keys_) key->removeItem(it->second);
      it->second = std::move(item);
    } else {
      it = m.items_.emplace(std::move(pk), std::move(item)).first;
    }
    for (auto& key : m.keys_) key->setItem(it->second);
  }

  // Removes the item stored under `pk`; a missing key changes nothing.
  void RemovePK(const K& pk) {
    auto& m = *this->list;
    auto it = m.items_.find(pk);
    if (it == m.items_.end()) return;
    for (auto& key : m.keys_) key->removeItem(it->second);
    m.items_.erase(it);
  }

  // Removes every item and resets every secondary key.
  void Clear() { this->list->clearItems(); }

 private:
  friend class Map<T, K, Compare>;

  explicit MapWriter(Map<T, K, Compare>* m) : MapReader<T, K, Compare>(m) {}
};

}  // namespace omnix::locked
