// BibOrIDIndex: a non-negative 64-bit key (a bib, or a participant's record ID
// in the event file) to the participant's number.
//
// While keys are small or densely used the index is a plain array indexed by
// the key, so a lookup is one array access. When it would have to become a
// large and mostly empty array (more than kMapMinSlots slots with fewer than
// a kMapMaxFillDivisor-th of them used) it turns into a hash map instead,
// once, and stays a map until Clear.
//
// The index has its own writer-preferring reader/writer lock. The single
// operations (Set, Get, ...) take it once each; a caller that looks up or
// changes many keys takes it once for all of them through Read or Write,
// whose views are valid only inside the callback:
//
//   index.Read([&](const gen::IndexReader& r) {
//     for (int64_t id : ids) if (auto [pid, ok] = r.Get(id); ok) pids.push_back(pid);
//   });
//
// Number 0 means "absent" throughout. Negative keys are never found in array
// form; Set ignores them there because the array has no slot for them.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "lib/helpers/rwlock.h"
#include "omnixserver/pkg/events/memdb/gen/part_id.h"

namespace omnix::gen {

class BibOrIDIndex;

// Lookups on an index whose lock the caller holds (shared or exclusive).
class IndexReader {
 public:
  explicit IndexReader(const BibOrIDIndex* index) : index_(index) {}

  // (number, true) when the key maps to a number other than 0, else (0, false).
  std::pair<PartID, bool> Get(int64_t value) const;
  // The highest key in use, 0 when none; key 0 itself is never reported.
  int64_t MaxExisting() const;
  // How many keys map to a number other than 0.
  int64_t Count() const;

 private:
  const BibOrIDIndex* index_;  // the index read; valid only inside Read or Write
};

// Lookups and changes on an index whose exclusive lock the caller holds.
class IndexWriter : public IndexReader {
 public:
  explicit IndexWriter(BibOrIDIndex* index) : IndexReader(index), index_(index) {}

  // Enters the key with the number, first growing the array to the key plus
  // kSetHeadroom slots when the key does not fit (which may turn the index
  // into a map). Replacing the number of a key in use leaves Count unchanged.
  void Set(int64_t value, PartID pid) const;
  // Grows the array to `size` slots, or turns the index into a map when
  // `size` is above kMapMinSlots and fewer than size / kMapMaxFillDivisor
  // entries are expected. Nothing in map form or when the array is already
  // at least that long.
  void Resize(int64_t size, int64_t expectedNumberOfItems) const;
  // Clears whatever the key maps to. The array never shrinks.
  void Remove(int64_t value) const;
  // Back to an empty array, Count 0.
  void Clear() const;

 private:
  BibOrIDIndex* index_;  // the index changed; valid only inside Write
};

class BibOrIDIndex {
 public:
  // Arrays up to this many slots are kept however sparse they are: below
  // it a map saves too little memory to be worth the slower lookups.
  static constexpr int64_t kMapMinSlots = 100'000;
  // A larger array becomes a map when fewer than size / kMapMaxFillDivisor
  // entries are expected: at a quarter full the array costs about what the
  // map would.
  static constexpr int64_t kMapMaxFillDivisor = 4;
  // Slots added beyond a key that does not fit, so that the next few keys
  // (bibs are usually handed out in ascending order) fit without growing.
  static constexpr int64_t kSetHeadroom = 100;

  // An empty index in array form.
  BibOrIDIndex();
  ~BibOrIDIndex();
  BibOrIDIndex(const BibOrIDIndex&) = delete;
  BibOrIDIndex& operator=(const BibOrIDIndex&) = delete;

  // The single operations, each under the lock once; see the views.
  void Set(int64_t value, PartID pid);
  std::pair<PartID, bool> Get(int64_t value) const {
    std::shared_lock lock(itemsMux_);
    return Lookup(value);
  }
  void Resize(int64_t size, int64_t expectedNumberOfItems);
  void Remove(int64_t value);
  void Clear();
  int64_t MaxExisting() const;

  // Runs fn(const IndexReader&) under the shared lock and gives its result.
  template <class F>
  decltype(auto) Read(F&& fn) const {
    std::shared_lock lock(itemsMux_);
    const IndexReader reader(this);
    return std::forward<F>(fn)(reader);
  }
  // Runs fn(const IndexWriter&) under the exclusive lock and gives its result.
  template <class F>
  decltype(auto) Write(F&& fn) {
    std::unique_lock lock(itemsMux_);
    const IndexWriter writer(this);
    return std::forward<F>(fn)(writer);
  }

 private:
  friend class IndexReader;
  friend class IndexWriter;
  friend class BibOrIDIndexPeer;  // tests look at the form and the array length
  struct ItemsMap;                // the hash map, kept out of this header

  std::pair<PartID, bool> Lookup(int64_t value) const {
    if (itemsMap_ != nullptr) return LookupMap(value);
    if (value < 0 || value >= static_cast<int64_t>(items_.size())) return {0, false};
    const PartID pid = items_[static_cast<size_t>(value)];
    return {pid, pid != 0};
  }
  std::pair<PartID, bool> LookupMap(int64_t value) const;
  int64_t Highest() const;
  void Store(int64_t value, PartID pid);
  void Grow(int64_t size, int64_t expectedNumberOfItems);
  void Erase(int64_t value);
  void Reset();
  void SwitchToMap();

  std::vector<PartID> items_;           // array form: slot = key, 0 = absent; empty in map form
  std::unique_ptr<ItemsMap> itemsMap_;  // map form: key to number; null in array form
  mutable helpers::RWLock itemsMux_;    // guards the whole index
  int64_t count_ = 0;                   // number of keys whose number is not 0
};

inline std::pair<PartID, bool> IndexReader::Get(int64_t value) const {
  return index_->Lookup(value);
}
inline int64_t IndexReader::Count() const { return index_->count_; }

}  // namespace omnix::gen
