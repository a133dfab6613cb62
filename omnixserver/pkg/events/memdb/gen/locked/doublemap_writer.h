// The writer of a double map, handed to the callback of DoubleMap::Write. It
// works on a private copy of the published table, which is published only when
// the callback succeeds. Every reader operation sees the callback's own
// changes. Valid only during that callback.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "omnixserver/pkg/events/memdb/gen/locked/doublemap_reader.h"

namespace omnix::locked {

template <class T, class K, class Compare = std::less<K>>
class DoubleMapWriter : public DoubleMapReader<T, K, Compare> {
 public:
  using Table = typename DoubleMapReader<T, K, Compare>::Table;
  using KeyGetter = std::function<K(const T&)>;

  // Stores the item in the copy under its key, replacing an item with the same
  // key.
  void AddOrUpdate(T item) {
    K pk = keyGetter(item);
    copy_->insert_or_assign(std::move(pk), std::move(item));
  }

  // Removes `pk` from the copy; nothing happens when the copy has no such key.
  void RemovePK(const K& pk) { copy_->erase(pk); }

  // Empties the copy, so that the write publishes an empty table.
  void Clear() { copy_->clear(); }

 private:
  friend class DoubleMap<T, K, Compare>;

  DoubleMapWriter(const KeyGetter& getter, std::shared_ptr<Table> copy)
      : DoubleMapReader<T, K, Compare>(copy), keyGetter(getter), copy_(copy.get()) {}

  const KeyGetter& keyGetter;  // the double map's key getter
  Table* copy_;                // the private copy, also the reader's items
};

}  // namespace omnix::locked
