// The write view of a list, handed to the callbacks of List::Write. Offers
// every read operation as well. Valid only during that callback.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "omnixserver/pkg/events/memdb/gen/locked/list_reader.h"

namespace omnix::locked {

template <class T, class K, class Hash>
class ListWriter : public ListReader<T, K, Hash> {
 public:
  // Replaces the item with the same primary key, or adds the item at the end;
  // then moves it to its sorted place and keeps every key map current. Never
  // change a stored item in place: pass a changed copy, so that the keys can
  // still compute where the old one was entered.
  void AddOrUpdate(T item) {
    auto& l = *this->list;
    auto& pk = *l.primaryKey_;
    auto [place, found] = pk.getIndex(*this, pk.getKey(item));
    if (found) {
      const size_t p = static_cast<size_t>(place);
      for (auto& key : l.keys_) key->removeItem(l.items_[p], place);
      l.items_[p] = std::move(item);
      for (auto& key : l.keys_) key->setItem(l.items_[p], place);
      // Same key at the same place: the primary key needs no change.
      sort(place);
      return;
    }
    const int64_t n = this->Length();
    l.items_.push_back(std::move(item));
    const T& added = l.items_.back();
    pk.setItem(added, n);
    for (auto& key : l.keys_) key->setItem(added, n);
    sort(n);
  }

  // Removes the item with primary key `key`; a missing key does nothing. The
  // later items move one place towards the front and every key map is dropped,
  // to be rebuilt on its next lookup.
  void RemovePK(const K& key) {
    auto& l = *this->list;
    auto [place, found] = l.primaryKey_->getIndex(*this, key);
    if (!found) return;
    l.items_.erase(l.items_.begin() + place);
    l.resetKeys();
  }

  // Removes every item, releasing the storage, and drops every key map.
  void Clear() {
    auto& l = *this->list;
    std::vector<T>().swap(l.items_);
    l.resetKeys();
  }

 private:
  friend class List<T, K, Hash>;

  explicit ListWriter(List<T, K, Hash>* l) : ListReader<T, K, Hash>(l) {}

  // Moves the item at place p to its sorted place, the rest of the list being
  // sorted: after the last item that the sorter puts before it and in front of
  // every item it ties with. Only the places between the old and the new one
  // are entered again in the key maps. Without a sorter the item stays.
  void sort(int64_t p) {
    auto& l = *this->list;
    if (!l.sorter_) return;
    auto& items = l.items_;
    const int64_t n = this->Length();
    int64_t d = p;
    {
      const T& x = items[static_cast<size_t>(p)];
      while (d > 0 && !l.sorter_(items[static_cast<size_t>(d - 1)], x)) --d;
      if (d == p) {
        while (d < n - 1 && l.sorter_(items[static_cast<size_t>(d + 1)], x)) ++d;
      }
    }
    if (d == p) return;
    const int64_t lo = std::min(d, p);
    const int64_t hi = std::max(d, p);
    for (int64_t i = lo; i <= hi; ++i) {
      const T& item = items[static_cast<size_t>(i)];
      l.primaryKey_->removeItem(item);
      for (auto& key : l.keys_) key->removeItem(item, i);
    }
    auto at = [&items](int64_t i) { return items.begin() + i; };
    if (d < p) {
      std::rotate(at(d), at(p), at(p + 1));  // items d..p-1 move one place back
    } else {
      std::rotate(at(p), at(p + 1), at(d + 1));  // items p+1..d move one place forward
    }
    for (int64_t i = lo; i <= hi; ++i) {
      const T& item = items[static_cast<size_t>(i)];
      l.primaryKey_->setItem(item, i);
      for (auto& key : l.keys_) key->setItem(item, i);
    }
  }
};

}  // namespace omnix::locked
