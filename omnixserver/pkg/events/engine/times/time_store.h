// TimeStore: the calculated times of one calculator in numbered slots.
//
// A result calculator keeps, per participant, the slot index of that
// participant's time; the splits keep slot indexes in their per-participant
// data. Index 0 means "no time": slot 0 exists but is never handed out.
// Freed slots are reused last-freed-first before the store grows, so the
// owners' indexes stay small and the store never compacts.
//
// Owners store what the writing operations return: UpdateItem with their
// current index (0 included) gives the index that now holds the time,
// RemoveItem gives 0, so a slot is freed only once.
//
// Locking: every operation of the store takes its reader/writer lock; the
// views handed to Read and Write callbacks take none, so an owner changes its
// own index list and the store together in one Write. A record is formatted
// (TimeText turned from the format text into the printed time) the first time
// it is read with formatting, under the shared lock; a small lock around the
// record's check-and-format keeps concurrent readers apart. Records are
// handed out as copies, valid whatever happens to the slot afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "lib/helpers/rwlock.h"
#include "model/datetime/datetime.h"
#include "omnixserver/pkg/events/engine/times/time_record.h"

namespace omnix::times {

class TimeStore;

// Reading view of a store, for Read callbacks (and Write callbacks through
// the writer).
class TimeStoreReader {
 public:
  explicit TimeStoreReader(const TimeStore* store) : store(store) {}

  // The record in the slot; none for an index of 0 or less or past the last
  // slot. With format, the record is formatted first (once: later reads get
  // the stored text whatever date they pass). utcDate is the contest's UTC
  // start for the UTC formats; may be null.
  std::optional<Time> GetItem(int32_t index, bool format,
                              const datetime::DateTime* utcDate = nullptr) const;

 protected:
  const TimeStore* store;  // the viewed store
};

// Writing view of a store, for Write callbacks.
class TimeStoreWriter : public TimeStoreReader {
 public:
  explicit TimeStoreWriter(TimeStore* store) : TimeStoreReader(store), writable_(store) {}

  // Stores t in the slot freed last, or in a new slot; answers its index.
  int32_t AddItem(Time t);
  // Overwrites a valid slot and answers its index; otherwise adds t like
  // AddItem and answers the new index.
  int32_t UpdateItem(int32_t index, Time t);
  // Empties a valid slot and puts it on the free list; always answers 0.
  int32_t RemoveItem(int32_t index);
  // Back to one empty slot and an empty free list.
  void RemoveAll();

 private:
  TimeStore* writable_;  // the same store as `store`
};

class TimeStore {
 public:
  // One empty slot (slot 0) and an empty free list.
  TimeStore() : items_(1) {}
  TimeStore(const TimeStore&) = delete;
  TimeStore& operator=(const TimeStore&) = delete;

  // Runs f(const TimeStoreReader&) under the shared lock; answers what f answers.
  template <class F>
  auto Read(F&& f) const {
    std::shared_lock lock(mux_);
    const TimeStoreReader r(this);
    return std::forward<F>(f)(r);
  }
  // Runs f(TimeStoreWriter&) under the exclusive lock; answers what f answers.
  template <class F>
  auto Write(F&& f) {
    std::unique_lock lock(mux_);
    TimeStoreWriter w(this);
    return std::forward<F>(f)(w);
  }

  // The writer's operations, each under the exclusive lock.
  int32_t AddItem(Time t);
  int32_t UpdateItem(int32_t index, Time t);
  // An index of 0 or less answers 0 at once, without locking.
  int32_t RemoveItem(int32_t index);
  void RemoveAll();
  // The reader's GetItem under the shared lock.
  std::optional<Time> GetItem(int32_t index, bool format,
                              const datetime::DateTime* utcDate = nullptr) const;

 private:
  friend class TimeStoreReader;
  friend class TimeStoreWriter;

  // Records are formatted under one of these, chosen by slot index, so that
  // readers of different records rarely meet.
  static constexpr size_t kFormatLocks = 8;

  mutable helpers::RWLock mux_;  // guards items_, freeIndexes_ and the records
  // The slots; slot 0 is always an empty record. Records are changed under
  // the shared lock only by formatting, under formatMux_.
  mutable std::vector<Time> items_;
  std::vector<int32_t> freeIndexes_;  // freed slots, a stack: the last freed is reused first
  mutable std::array<std::mutex, kFormatLocks> formatMux_;  // check-and-format of one record
};

}  // namespace omnix::times
