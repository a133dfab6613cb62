// The read view of a map, handed to the callbacks of Map::Read and, inside a
// MapWriter, of Map::Write. Valid only during that callback.
//
// Walks (GetAll, Iterate, Filter, Find) go in ascending primary-key order; the
// callbacks must not add or remove items while a walk runs.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "omnixserver/pkg/events/memdb/gen/locked/map_key.h"

namespace omnix::locked {

template <class T, class K, class Compare>
class MapReader {
 public:
  // The item stored under `pk` and true, or the empty item and false.
  std::pair<T, bool> GetByPK(const K& pk) const {
    auto it = list->items_.find(pk);
    if (it == list->items_.end()) return {T{}, false};
    return {it->second, true};
  }

  // The number of items.
  int64_t Length() const { return static_cast<int64_t>(list->items_.size()); }

  // A new list of every item.
  std::vector<T> GetAll() const {
    std::vector<T> out;
    out.reserve(list->items_.size());
    for (const auto& [pk, item] : list->items_) out.push_back(item);
    return out;
  }

  // Calls fn(item) for every item; fn cannot stop the walk.
  template <class Fn>
  void Iterate(Fn&& fn) const {
    for (const auto& [pk, item] : list->items_) fn(item);
  }

  // A new list of the items for which match(item) is true; empty when none.
  template <class Match>
  std::vector<T> Filter(Match&& match) const {
    std::vector<T> out;
    for (const auto& [pk, item] : list->items_) {
      if (match(item)) out.push_back(item);
    }
    return out;
  }

  // The first item of the walk for which match(item) is true, and true.
  template <class Match>
  std::pair<T, bool> Find(Match&& match) const {
    for (const auto& [pk, item] : list->items_) {
      if (match(item)) return {item, true};
    }
    return {T{}, false};
  }

 protected:
  friend class Map<T, K, Compare>;

  explicit MapReader(Map<T, K, Compare>* m) : list(m) {}

  Map<T, K, Compare>* list;  // the map this view reads
};

}  // namespace omnix::locked
