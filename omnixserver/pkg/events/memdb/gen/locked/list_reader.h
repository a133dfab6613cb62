// The read view of a list, handed to the callbacks of List::Read and, inside
// a ListWriter, of List::Write. Valid only during that callback.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "lib/log/errors/errors.h"
#include "omnixserver/pkg/events/memdb/gen/locked/list_key.h"

namespace omnix::locked {

template <class T, class K, class Hash>
class ListReader {
 public:
  // The number of items.
  int64_t Length() const { return static_cast<int64_t>(list->items_.size()); }

  // The item at `place`, 0 to Length() - 1; meant for the keys, which only
  // ask for places in range.
  const T& getByIndex(int64_t place) const { return list->items_[static_cast<size_t>(place)]; }

  // A new list of the item references in list order.
  std::vector<T> GetAll() const { return list->items_; }

  // The item with primary key `key` and true, or the empty item and false.
  // Builds the primary key's map on the first lookup after a load or reset.
  std::pair<T, bool> GetByPK(const K& key) const {
    auto [place, ok] = list->primaryKey_->getIndex(*this, key);
    if (!ok) return {T{}, false};
    return {getByIndex(place), true};
  }

  // The first item in list order for which match(item) is true, and true.
  template <class Match>
  std::pair<T, bool> Find(Match&& match) const {
    for (const T& item : list->items_) {
      if (match(item)) return {item, true};
    }
    return {T{}, false};
  }

  // A new list of every item for which match(item) is true, in list order.
  template <class Match>
  std::vector<T> Filter(Match&& match) const {
    std::vector<T> out;
    for (const T& item : list->items_) {
      if (match(item)) out.push_back(item);
    }
    return out;
  }

  // Calls fn(item) for each item in list order.
  template <class Fn>
  void Iterate(Fn&& fn) const {
    for (const T& item : list->items_) fn(item);
  }

  // Calls fn(item) -> errors::Error for each item in list order and stops at
  // the first error, which it returns.
  template <class Fn>
  errors::Error IterateErr(Fn&& fn) const {
    for (const T& item : list->items_) {
      if (errors::Error err = fn(item)) return err;
    }
    return nullptr;
  }

 protected:
  friend class List<T, K, Hash>;

  explicit ListReader(List<T, K, Hash>* l) : list(l) {}

  List<T, K, Hash>* list;  // the list this view reads
};

}  // namespace omnix::locked
