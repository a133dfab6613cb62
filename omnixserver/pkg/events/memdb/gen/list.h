// List<T>: items (calculators) by non-negative integer ID.
//
// While every ID stays within noGapModeLimit (1000) the list is a plain array
// indexed by ID, with empty slots for missing IDs, so a lookup is one array
// access. The first ID above the limit turns it, once and for good, into two
// parallel arrays in ascending ID order searched by binary search, which
// keeps memory bounded when single IDs are large. Negative IDs are never
// stored or found.
//
// The list has no lock: each owner guards its list with its own
// reader/writer lock (lookups shared, Set and Remove exclusive).
//
//   for (auto r = list.Range(); r.Next();) use(r.Item());
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace omnix::gen {

template <class T>
class List {
 public:
  // The highest ID the array form accepts.
  static constexpr int64_t kNoGapModeLimit = 1000;

  // Walks the entries in ascending ID order. It reads the list afresh at
  // every Next; the list must outlive it.
  class ranger {
   public:
    // True when the next entry became current; false at the end.
    bool Next() {
      if (List_->noGapMode_) {
        ++counter_;
        if (counter_ >= static_cast<int64_t>(List_->items_.size())) return false;
        item_ = List_->items_[static_cast<size_t>(counter_)];
        return true;
      }
      while (++counter_ < static_cast<int64_t>(List_->items_.size())) {
        if (const auto& it = List_->items_[static_cast<size_t>(counter_)]; it != nullptr) {
          item_ = it;
          return true;
        }
      }
      return false;
    }
    // The current item.
    const std::shared_ptr<T>& Item() const { return item_; }

   private:
    friend class List;
    explicit ranger(const List* list) : List_(list) {}

    const List* List_;         // the list walked
    int64_t counter_ = -1;     // position of the current entry, -1 before the first
    std::shared_ptr<T> item_;  // the current item
  };

  // An empty list in array form.
  List() = default;

  // Stores or replaces the item under id.
  void Set(int64_t id, std::shared_ptr<T> item) {
    if (id < 0) return;  // no slot for it, and never found again
    if (noGapMode_) {
      const auto [pos, found] = getIndex(id);
      if (found) {
        items_[pos] = std::move(item);
      } else {
        items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(pos), std::move(item));
        ids_.insert(ids_.begin() + static_cast<std::ptrdiff_t>(pos), id);
      }
      return;
    }
    if (id > noGapModeLimit_) {
      std::vector<std::shared_ptr<T>> items;
      std::vector<int64_t> ids;
      for (auto r = Range(); r.Next();) {
        items.push_back(r.Item());
        ids.push_back(r.counter_);
      }
      items_ = std::move(items);
      ids_ = std::move(ids);
      noGapMode_ = true;
      Set(id, std::move(item));
      return;
    }
    // The length becomes exactly id + 1; the capacity grows geometrically.
    if (id >= static_cast<int64_t>(items_.size())) items_.resize(static_cast<size_t>(id) + 1);
    items_[static_cast<size_t>(id)] = std::move(item);
  }

  // (item, true) when an item is stored under id, else (null, false).
  std::pair<std::shared_ptr<T>, bool> Get(int64_t id) const {
    const auto [pos, found] = getIndex(id);
    if (!found || items_[pos] == nullptr) return {nullptr, false};
    return {items_[pos], true};
  }

  void Remove(int64_t id) {
    if (id < 0) return;
    if (!noGapMode_) {
      // The array never shrinks, so Size keeps counting the removed ID.
      if (id < static_cast<int64_t>(items_.size())) items_[static_cast<size_t>(id)] = nullptr;
      return;
    }
    const auto [pos, found] = getIndex(id);
    if (!found) return;
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(pos));
    ids_.erase(ids_.begin() + static_cast<std::ptrdiff_t>(pos));
  }

  // One more than the highest ID the list spans: in array form the array
  // length (also after removals), in sorted form the last ID plus 1, or 0.
  int64_t Size() const {
    if (!noGapMode_) return static_cast<int64_t>(items_.size());
    return ids_.empty() ? 0 : ids_.back() + 1;
  }

  // The IDs in use with from <= ID <= to, ascending.
  std::vector<int64_t> GetExistingIDs(int64_t from, int64_t to) const {
    std::vector<int64_t> out;
    if (noGapMode_) {
      for (int64_t id : ids_) {
        if (id > to) break;
        if (id >= from) out.push_back(id);
      }
      return out;
    }
    for (int64_t id = 0; id <= to && id < static_cast<int64_t>(items_.size()); ++id) {
      if (id >= from && items_[static_cast<size_t>(id)] != nullptr) out.push_back(id);
    }
    return out;
  }

  // A walk positioned before the first entry.
  ranger Range() const { return ranger(this); }

 private:
  // (position, found) of id; when not found in sorted form, the position at
  // which it would be inserted.
  std::pair<size_t, bool> getIndex(int64_t id) const {
    if (id < 0) return {0, false};
    if (noGapMode_) return binarySearch(id, 0, ids_.size());
    if (id < static_cast<int64_t>(items_.size())) return {static_cast<size_t>(id), true};
    return {0, false};
  }

  std::pair<size_t, bool> binarySearch(int64_t id, size_t l, size_t h) const {
    while (l < h) {
      const size_t m = l + (h - l) / 2;
      if (id < ids_[m]) {
        h = m;
      } else if (ids_[m] < id) {
        l = m + 1;
      } else {
        return {m, true};
      }
    }
    return {l, false};
  }

  std::vector<std::shared_ptr<T>> items_;     // array form: slot = ID; sorted form: by ascending ID
  std::vector<int64_t> ids_;                  // sorted form only: ids_[i] is the ID of items_[i]
  bool noGapMode_ = false;                    // false = array form, true = sorted form
  int64_t noGapModeLimit_ = kNoGapModeLimit;  // the highest ID the array form accepts
};

// An empty list in array form with the limit 1000.
template <class T>
List<T> NewList() {
  return List<T>();
}

}  // namespace omnix::gen
