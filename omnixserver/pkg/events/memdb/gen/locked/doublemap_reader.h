// The reader of a double map: a snapshot of the table as it was published when
// the reader was made. It needs no lock, stays valid as long as it is held,
// also after later writes and unloads, and never sees a later change. Walks go
// in ascending primary-key order.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace omnix::locked {

template <class T, class K, class Compare>
class DoubleMap;

template <class T, class K, class Compare = std::less<K>>
class DoubleMapReader {
 public:
  using Table = std::map<K, T, Compare>;

  // A reader without items.
  DoubleMapReader() = default;

  // The item stored under `pk` and true, or the empty item and false.
  std::pair<T, bool> GetByPK(const K& pk) const {
    const Table& t = table();
    auto it = t.find(pk);
    if (it == t.end()) return {T{}, false};
    return {it->second, true};
  }

  // The number of items.
  int64_t Length() const { return static_cast<int64_t>(table().size()); }

  // A new list of every item.
  std::vector<T> GetAll() const {
    std::vector<T> out;
    out.reserve(table().size());
    for (const auto& [pk, item] : table()) out.push_back(item);
    return out;
  }

  // Calls fn(item) for every item.
  template <class Fn>
  void Iterate(Fn&& fn) const {
    for (const auto& [pk, item] : table()) fn(item);
  }

  // A new list of the items for which match(item) is true; empty when none.
  template <class Match>
  std::vector<T> Filter(Match&& match) const {
    std::vector<T> out;
    for (const auto& [pk, item] : table()) {
      if (match(item)) out.push_back(item);
    }
    return out;
  }

  // The first item of the walk for which match(item) is true, and true.
  template <class Match>
  std::pair<T, bool> Find(Match&& match) const {
    for (const auto& [pk, item] : table()) {
      if (match(item)) return {item, true};
    }
    return {T{}, false};
  }

 protected:
  friend class DoubleMap<T, K, Compare>;

  explicit DoubleMapReader(std::shared_ptr<const Table> t) : items(std::move(t)) {}

  const Table& table() const {
    static const Table kEmpty;
    return items ? *items : kEmpty;
  }

  // The published map this reader was made with (a writer's private copy
  // inside a writer); null for a reader without items.
  std::shared_ptr<const Table> items;
};

}  // namespace omnix::locked
