// The locked array: items addressed by an integer key, usually a participant
// number (the participants, the values of a custom field, the split
// calculators per contest). A plain array indexed by the key, with a flag per
// slot, as long as the keys are non-negative and not much larger than the
// number of items; otherwise a map from key to item. Lifecycle, locking and
// errors as described in item.h.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "lib/log/errors/errors.h"
#include "omnixserver/pkg/events/memdb/gen/locked/array_reader.h"
#include "omnixserver/pkg/events/memdb/gen/locked/array_writer.h"
#include "omnixserver/pkg/events/memdb/gen/locked/lifecycle.h"

namespace omnix::locked {

// What an array's loader gives: the items and, at the same places, their keys
// (unique), or an error.
template <class T, class K>
struct ArrayLoad {
  std::vector<T> items;  // every item of the table
  std::vector<K> keys;   // the key of the item at the same place
  errors::Error err;     // set when the table could not be read
};

// T is a reference to a record (or a small value), K a signed integer type.
template <class T, class K>
class Array {
 public:
  // Reads all items with their keys.
  using Loader = std::function<ArrayLoad<T, K>()>;

  // A new, unloaded, empty container. Non-negative keys below minKeyForMap
  // never cause the switch to the map form.
  Array(Loader loader, std::chrono::nanoseconds cacheTTL, K minKeyForMap)
      : loader_(std::move(loader)), life_(cacheTTL), minKeyForMap_(minKeyForMap) {}
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;

  // Runs fn(ArrayReader&) -> errors::Error under the shared lock, loading first
  // when needed. Returns the load error (fn not run) or fn's error.
  template <class Fn>
  errors::Error Read(Fn&& fn) {
    if (errors::Error err = life_.prepareRead([this] { return load(); })) return err;
    std::shared_lock<helpers::RWLock> lock(life_.mux());
    ArrayReader<T, K> view(this);
    return fn(view);
  }

  // Runs fn(ArrayWriter&) -> errors::Error under the exclusive lock, loading
  // first when needed. Changes stay whether fn fails or not. Returns the load
  // error (fn not run) or fn's error.
  template <class Fn>
  errors::Error Write(Fn&& fn) {
    life_.stamp();
    std::lock_guard<helpers::RWLock> lock(life_.mux());
    if (errors::Error err = life_.loadLocked([this] { return load(); })) return err;
    ArrayWriter<T, K> view(this);
    return fn(view);
  }

  // Unloads when loaded, with a cache time, and idle at least that long.
  void ReduceMem() {
    life_.reduceMem([this] { dropItems(); });
  }

  // Whether the content is loaded; takes no lock.
  bool IsLoaded() const { return life_.isLoaded(); }

 private:
  friend class ArrayReader<T, K>;
  friend class ArrayWriter<T, K>;
  friend struct TestPeer;

  // Slots past the largest key that a load leaves free for new numbers.
  static constexpr int64_t kLoadSlack = 10;
  // The map form pays off once the largest key is more than this many times
  // the number of items.
  static constexpr int64_t kSparseFactor = 4;

  // Whether storing `key` with `count` items held calls for the map form.
  bool wantsMap(K key, int64_t count) const {
    return key < 0 || (key >= minKeyForMap_ && static_cast<int64_t>(key) > kSparseFactor * count);
  }

  // Called with the exclusive lock held.
  errors::Error load() {
    if (!loader_) return nullptr;
    auto [items, keys, err] = loader_();
    if (err) return err;
    // The loader gives one key per item; should the lists differ in length,
    // only the pairs are taken.
    const size_t n = std::min(items.size(), keys.size());
    K smallest = 0;
    K largest = 0;
    for (size_t i = 0; i < n; ++i) {
      smallest = std::min(smallest, keys[i]);
      largest = std::max(largest, keys[i]);
    }
    dropItems();
    itemsCount_ = static_cast<int64_t>(n);
    if (smallest < 0 || wantsMap(largest, itemsCount_)) {
      itemsMap_.emplace();
      for (size_t i = 0; i < n; ++i) itemsMap_->insert_or_assign(keys[i], std::move(items[i]));
      return nullptr;
    }
    const size_t length = static_cast<size_t>(largest) + kLoadSlack;
    items_.resize(length);
    itemsSet_.resize(length, 0);
    for (size_t i = 0; i < n; ++i) {
      const size_t slot = static_cast<size_t>(keys[i]);
      items_[slot] = std::move(items[i]);
      itemsSet_[slot] = 1;
    }
    return nullptr;
  }

  // Moves every item from the array form into the map form.
  void switchToMap() {
    itemsMap_.emplace();
    for (size_t slot = 0; slot < items_.size(); ++slot) {
      if (itemsSet_[slot]) itemsMap_->emplace(static_cast<K>(slot), std::move(items_[slot]));
    }
    std::vector<T>().swap(items_);
    std::vector<char>().swap(itemsSet_);
  }

  // Array form with no slots and no items.
  void dropItems() {
    std::vector<T>().swap(items_);
    std::vector<char>().swap(itemsSet_);
    itemsMap_.reset();
    itemsCount_ = 0;
  }

  const Loader loader_;         // reads all items with their keys; may be empty
  detail::Lifecycle life_;      // cache time, loaded flag, lock, use stamp
  const K minKeyForMap_;        // non-negative keys below this never switch to the map form
  std::vector<T> items_;        // array form: slot = key
  std::vector<char> itemsSet_;  // array form: whether the slot holds an item
  std::optional<std::map<K, T>> itemsMap_;  // map form when present; the array is empty then
  int64_t itemsCount_ = 0;                  // number of items held
};

}  // namespace omnix::locked
