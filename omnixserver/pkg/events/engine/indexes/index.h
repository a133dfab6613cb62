// Index: which participants hold a given value in one field.
//
// An index evaluates its field once for every participant and files the
// participants in buckets by value, so that "who has this bib / this name /
// this transponder" is one hash lookup instead of an evaluation over the
// whole event. It stays current on its own: it is a dependency entity whose
// inputs are what its field reads (the solver hands it the participants whose
// value may have changed) and a listener for added and deleted participants.
//
// Values are filed in compare form: a text in its lower-case form (Unicode
// simple lower-casing), every other value unchanged, so "Smith", "SMITH" and
// "smith" share one key. A key matches only a key of the same kind and the
// same value; the empty value is a key of its own. A lookup of a value of the
// index's own kind is one hash probe. A lookup of another kind (a decimal in
// an index of integers), or any lookup in an index whose values are not all
// of one kind, compares every key with the system's equality instead and
// joins the participants of all keys found equal, in the order the keys were
// first met.
//
// Indexes are made and handed out by Indexes (indexes.h), which destroys
// those unused for kIndexIdleTime. A destroyed index that a caller still
// holds answers every lookup with nothing.
//
// Concurrency: lookups take the index's lock shared; updates, the listener
// callbacks, building and destruction take it exclusively. The lock is a
// ReadMostlyLock, whose shared side costs no atomic read-modify-write, so
// that a lookup is the probe and little else. The time of the last use is
// atomic; a lookup reads the clock only when it is the first since the last
// sweep and otherwise at most marks that it happened (see noteUse), so that
// an index in use may outlive its idle time by the time to the next sweep,
// never the other way round. No operation reports an error; a panic inside
// Update is logged under "Index.Update" and ends that update, the index
// keeping what it had.
#pragma once

#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/variant/variant.h"
#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"
#include "omnixserver/pkg/events/engine/fields/field.h"
#include "omnixserver/pkg/events/engine/indexes/read_mostly_lock.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"
#include "omnixserver/pkg/events/memdb/gen/part_ids.h"

namespace omnix::engine {

// An index unused this long is destroyed when the next index is created.
inline constexpr std::chrono::minutes kIndexIdleTime{5};

// The clock of the last-use times: any steady count of nanoseconds. A plain
// function, since every lookup reads it.
using IndexClock = std::chrono::nanoseconds (*)();
// The default clock: the monotonic clock, read at most once per second of the
// wall clock and thread. Reading the monotonic clock costs about as much as
// the rest of a lookup, while the wall clock's seconds are a single load; an
// idle time of minutes needs no finer time than that. Any step of the wall clock reads the monotonic clock anew.
inline std::chrono::nanoseconds CoarseSteadyNow() {
  thread_local time_t lastWall = -1;  // the wall clock's second of the last reading
  thread_local int64_t lastMono = 0;  // the monotonic clock then, nanoseconds
  const time_t wall = time(nullptr);
  if (wall != lastWall) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    lastMono = static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    lastWall = wall;
  }
  return std::chrono::nanoseconds(lastMono);
}

// The compare form of a value: a text lower-cased, anything else unchanged.
variant::Variant CompareValue(const variant::Variant& v);

class Index final : public dependencies::DependencyEntity,
                    public dependencies::ListenerParticipantAdded,
                    public dependencies::ListenerParticipantDeleted {
 public:
  // The answer of FindFirst.
  struct Found {
    gen::PartID pid = -1;  // the first participant holding the value; -1 when none
    bool ok = false;       // whether there is one
  };

  // Use Indexes::GetIndex.
  Index(fields::FieldPtr field, std::string key, std::shared_ptr<gen::PartIDs> partIDs,
        dependencies::Dependencies* deps, std::shared_ptr<gen::LogAugmentor> la, IndexClock clock);
  Index(const Index&) = delete;
  Index& operator=(const Index&) = delete;

  // The participant that entered the value's bucket first (after a build,
  // the one earliest in the list of all participants).
  Found FindFirst(const variant::Variant& value) const;
  // Every participant holding the value; the caller's own list.
  gen::PartIDList GetEqualArray(const variant::Variant& value) const;
  // How many participants hold the value.
  int64_t GetEqualCount(const variant::Variant& value) const;

  // ---- Dependency entity ----
  // What the field reads.
  std::shared_ptr<const dependency::Dependency> GetDependency() override;
  void InfluentialsChangedConfigNotification() override {}
  // Brings the index up to date for these participants; a 0 anywhere
  // rebuilds it whole and ignores the rest.
  void Update(gen::PartIDList pids) override;

  // ---- Listeners ----
  errors::Error OnParticipantAdded(gen::PartID pid) override;
  // An empty list: all participants were deleted.
  errors::Error OnParticipantDeleted(const gen::PartIDList& pids) override;

  // Empties the index and unregisters it (entity and listeners).
  void Destroy();
  // Destroy when it has not been used for kIndexIdleTime; whether it did.
  bool DestroyIfUnused();

  // The field's text form, the index's key in Indexes.
  const std::string& Key() const { return key_; }
  // The ID in the dependency registry; 0 without a registry.
  int64_t EntityID() const { return entityID_; }

 private:
  friend class Indexes;

  // The participants with one value, in the order they entered it.
  struct valueBucket {
    gen::PartIDList PIDs;    // the participants
    gen::PartID first = -1;  // PIDs[0], or -1: FindFirst answers without reading the list

    void Add(gen::PartID pid) {
      PIDs.push_back(pid);
      first = PIDs[0];
    }
    // Removes the first occurrence, keeping the order of the others.
    void Remove(gen::PartID pid);
    size_t Length() const { return PIDs.size(); }
    std::pair<gen::PartID, bool> GetFirst() const { return {first, first != -1}; }
  };
  // One value in compare form and its participants, on one cache line: a
  // lookup that needs the key or the list reads a slot and this line.
  struct alignas(64) entry {
    variant::Variant key;  // the value
    valueBucket bucket;    // its participants
  };
  // Marks the slot of an integer key.
  static constexpr uint32_t kIntKey = 1u << 31;
  // A place of the open-addressing table: which entry sits there, with its
  // key's hash and its bucket's first participant, so that FindFirst of an
  // integer reads this slot alone (an integer's hash is its value) and of
  // any other value the slot and the key.
  struct slot {
    uint64_t hash = 0;       // the hash of the entry's key; an integer key's own bits
    uint32_t entry = 0;      // index in entries_ plus 1, with kIntKey for an integer; 0 = free
    gen::PartID first = -1;  // the first participant of the entry's bucket, or -1

    uint32_t Entry() const { return entry & ~kIntKey; }
    bool IntKey() const { return (entry & kIntKey) != 0; }
  };
  static_assert(sizeof(slot) == 16);

  // The hash of a compare-form value; equal keys hash alike.
  static uint64_t hashOf(const variant::Variant& key);
  // The hash a slot keeps: hashOf, but an integer's own bits.
  static uint64_t slotHash(const variant::Variant& key);
  // Where the probe for a slot hash starts (before masking).
  size_t place(uint64_t h, bool intKey) const;
  // Puts s into the first free slot from its place and notes where; the
  // probe steps it took.
  size_t insertSlot(std::vector<slot>& table, const slot& s);
  // Rebuilds the slots in a table of this size (a power of two).
  void refill(size_t size);
  // Spreads the integers over the table from now on.
  void scramble();
  // Copies entry e's first participant into its slot.
  void setFirst(uint32_t e);
  // Same kind and same value.
  static bool sameKey(const variant::Variant& a, const variant::Variant& b);
  // The slot of a compare-form value; null when missing. Lock held.
  const slot* locate(const variant::Variant& key) const;
  // locate of a text in compare form, without making a value of it.
  const slot* locateText(std::string_view text) const;
  // locate of an integer.
  const slot* locateInt(int64_t x) const;
  // The slot whose hash is h, integer mark intKey, and for which same holds;
  // null when none. Lock held.
  template <class Same>
  const slot* probe(uint64_t h, bool intKey, Same&& same) const;
  // locate or locateText of a searched key (index.cpp). Lock held.
  template <class K>
  const slot* locateKey(const K& key) const;
  // The lookups for a searched key, the value or text in compare form.
  template <class K>
  Found findFirst(const K& key) const;
  // findFirst without taking the lock. Lock held.
  template <class K>
  Found findFirstLocked(const K& key) const;
  // findFirst of an integer: the common lookup, kept short.
  Found findFirstInt(const variant::Variant& value) const;
  // findFirstLocked of a value that is no text, out of findFirstInt's way.
  [[gnu::noinline]] Found findFirstOther(const variant::Variant& value) const;
  template <class K>
  gen::PartIDList getEqualArray(const K& key) const;
  template <class K>
  int64_t getEqualCount(const K& key) const;
  // The index in entries_ of a compare-form value, made when missing.
  // Exclusive lock held.
  uint32_t entryOf(const variant::Variant& key);

  // Whether the last use lies kIndexIdleTime or longer ago. Only the sweep
  // asks: it rearms the lookups' time stamp, so that the next lookup records
  // its time again. When lookups went untimed since the last stamp, the use
  // may have been now: the index counts as used now and is kept.
  bool idle() const {
    const int64_t t = now().count();
    if (useState_.exchange(kUseArmed, std::memory_order_acq_rel) == kUseUntimed) {
      lastUse_.store(t, std::memory_order_relaxed);
      return false;
    }
    return t - lastUse_.load(std::memory_order_relaxed) >=
           std::chrono::nanoseconds(kIndexIdleTime).count();
  }
  // Records a use now (making and handing out an index).
  void touch() const {
    lastUse_.store(now().count(), std::memory_order_relaxed);
    useState_.store(kUseStamped, std::memory_order_release);
  }
  // Records a lookup. The first after a sweep reads the clock, later ones
  // only mark that they happened: the clock costs more than the rest of a
  // lookup, and only the sweep needs to know. A lookup that finds the mark
  // set reads it and writes nothing, so that lookups from many threads do
  // not pass its cache line around.
  void noteUse() const {
    switch (useState_.load(std::memory_order_relaxed)) {
      case kUseArmed:
        touch();
        return;
      case kUseStamped:
        useState_.store(kUseUntimed, std::memory_order_relaxed);
        return;
      default:
        return;
    }
  }
  std::chrono::nanoseconds now() const { return clock_ != nullptr ? clock_() : CoarseSteadyNow(); }
  // Registers with the registry and as a listener; the ID is kept.
  void registerSelf(const std::shared_ptr<Index>& self);
  void unregisterSelf();
  // Rebuilds from all participants. Exclusive lock held.
  void recalc();
  // Files one participant's current value. Exclusive lock held.
  void insertChange(gen::PartID pid);
  // Drops every bucket. Exclusive lock held.
  void reset();
  // Destroy's work. Exclusive lock held.
  void destroyLocked();
  // Files pid's value (compare form) unless it is there already. Exclusive lock held.
  void file(gen::PartID pid, const variant::Variant& key);
  // Whether a lookup of a compare-form value of this kind compares every key.
  bool needsScan(variant::Type kind) const { return hasMixedValuesTypes_ || kind != valueType_; }
  // Calls fn(bucket) for each bucket whose key equals the searched value (one
  // probe, or the scan) until fn answers false. Lock held.
  template <class K, class Fn>
  void forEqualBuckets(const K& key, Fn&& fn) const;

  const fields::FieldPtr field_;                 // the indexed field
  const std::string key_;                        // its text form
  const std::shared_ptr<gen::PartIDs> partIDs_;  // the event's participant numbers
  dependencies::Dependencies* const deps_;       // the event's registry; may be null in tests
  const std::shared_ptr<gen::LogAugmentor> la_;  // tags log records with the event
  const IndexClock clock_;                       // source of last-use times; null: CoarseSteadyNow
  mutable std::atomic<int64_t> lastUse_{0};      // nanoseconds of clock_ at the last use
  // What lastUse_ tells of the lookups since the last sweep.
  static constexpr uint8_t kUseArmed = 0;    // lastUse_ is the last use; the next lookup stamps
  static constexpr uint8_t kUseStamped = 1;  // lastUse_ is the last use, stamped since the sweep
  static constexpr uint8_t kUseUntimed = 2;  // later lookups went untimed
  mutable std::atomic<uint8_t> useState_{kUseArmed};
  // The buckets: entries in the order their values were first met, found
  // through a table of twice as many slots or more, probed linearly (a bucket
  // that becomes empty stays, so nothing is ever taken out but by reset).
  std::vector<entry> entries_;
  std::vector<slot> slots_;           // a power of two in size, or empty
  std::vector<uint32_t> slotOf_;      // by entry: where its slot is
  std::vector<uint32_t> pidFinder_;   // by participant: its entry plus 1; 0 = none
  bool scrambleInts_ = false;         // integers are placed by a mixed hash, not by their value
  bool hasMixedValuesTypes_ = false;  // the values are not all of one kind
  variant::Type valueType_ = variant::TypeEmpty;  // the kind of the values
  bool destroyed_ = false;                        // Destroy ran: answer nothing from now on
  int64_t entityID_ = 0;                          // "Index_<key>" in the registry
  mutable ReadMostlyLock mux_;                    // guards everything from entries_ on
};

}  // namespace omnix::engine
