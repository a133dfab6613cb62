// RawDataStore: the valid detections of one timing point, in memory.
//
// One time-sorted list per participant (addressed directly by its dense
// number) and one list of markers, detections at this timing point that
// belong to no participant. The raw data entity creates one store per timing
// point name and keeps it current; result formulas, raw data rules, splits
// and team lap times read it. Every query works on a time window, an optional
// cut at the participant's finish time limit and, for lap queries, a minimum
// lap time, so the rules for choosing detections live here.
//
//   auto store = rawdatastore::NewRawDataStore(&deps, "Finish");
//   store->AddInitial(pid, {.Time = decimal::Decimal::FromInt(3600)});   // while loading
//   auto [t, ok] = store->NthRead(pid, 2, t0, times::kNoTime, ftl, mode, minLap);
//
// Times are Decimals in ten-thousandths of a second. A window is minTime
// (inclusive) to maxTime (exclusive; times::kNoTime means open). The cut:
//   ftl 0                no cut
//   mode 1               detections at or after ftl are ignored
//   mode 2               the first detection later than ftl still counts (with
//                        any at exactly its time), every later one is ignored;
//                        without a later detection, no cut
//   any other mode       no cut
// Counted reads (NthRead, LapNth, LapCount, the lap queries) walk the window
// in ascending time and skip a read less than minLapTime after the previous
// counted read (the first counted read is exempt). Lap 1 is the first counted
// read less t0, lap k the distance between counted reads k - 1 and k.
//
// The store is a pair of dependency entities: "RawData_<timing point>" for the
// participants' detections and "Marker_<timing point>" for the markers. It
// reads nothing and computes nothing on Update.
//
// Concurrency: queries take the lock shared (a raw data function once for its
// whole participant list), changes exclusively. The Initial variants take no
// lock and are only for a store no other thread can reach yet. Results are
// copies; nothing is called out of the store under the lock.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "lib/helpers/rwlock.h"
#include "model/decimal/decimal.h"
#include "model/variant/list.h"
#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"
#include "omnixserver/pkg/events/engine/rawdata/rawdatastore/sorted_mem_raw_data.h"
#include "omnixserver/pkg/events/memdb/gen/part_id.h"

namespace omnix::rawdatastore {

// Participant slots added at once when a participant beyond the list arrives,
// so that loading an event does not regrow the list for every participant.
inline constexpr size_t kGrowStep = 1024;

// Cut modes (the event setting "TimingIgnoreAfterFinishLimit2").
inline constexpr int64_t kCutAtLimit = 1;          // ignore detections from the limit on
inline constexpr int64_t kCutAfterFirstLater = 2;  // keep the first detection after the limit

// A time and whether there is one.
struct FoundTime {
  decimal::Decimal time;  // meaningful only when found
  bool found = false;
};

// A detection and whether there is one.
struct FoundRead {
  MemRawData read;  // meaningful only when found
  bool found = false;
};

class RawDataStore final : public dependencies::DependencyEntity {
 public:
  // An empty store that is not registered; see NewRawDataStore.
  RawDataStore() = default;
  RawDataStore(const RawDataStore&) = delete;
  RawDataStore& operator=(const RawDataStore&) = delete;

  // The entity IDs of the participants' detections and of the markers; 0 when
  // the store was made without a registry.
  int64_t EntityID() const { return entityID_; }
  int64_t EntityIDMarkers() const { return entityIDMarkers_; }

  // ---- The dependency entity: no inputs, nothing to compute ----
  std::shared_ptr<const dependency::Dependency> GetDependency() override { return nullptr; }
  void InfluentialsChangedConfigNotification() override {}
  void Update(gen::PartIDList) override {}

  // ---- Changes ----

  // Adds a detection of pid without locking (loading only). A pid beyond the
  // list grows it to pid + kGrowStep slots; a negative pid is ignored.
  void AddInitial(gen::PartID pid, const MemRawData& r);
  // AddInitial under the lock.
  void Add(gen::PartID pid, const MemRawData& r);
  void AddMarkerInitial(const MemRawData& r);
  void AddMarker(const MemRawData& r);
  // Drops every participant's list and the markers.
  void Clear();
  // Empties pid's list (a pid outside the list changes nothing).
  void Remove(gen::PartID pid);
  // Removes pid's first detection at time t; whether there was one.
  bool RemoveTime(gen::PartID pid, decimal::Decimal t);
  // Removes the first marker at time t; whether there was one.
  bool RemoveMarker(decimal::Decimal t);
  // Exchanges the lists of two participants. Both must be 0 or more and at
  // least one inside the list, which then grows to cover the other; else
  // false and nothing changes.
  bool Swap(gen::PartID a, gen::PartID b);

  // ---- Queries (a pid outside the list: not found, 0 or nothing) ----

  // pid's detections from t0 on and below the cut, in order.
  std::vector<MemRawData> GetEntries(gen::PartID pid, decimal::Decimal t0, decimal::Decimal ftl,
                                     int64_t mode) const;
  std::vector<MemRawData> GetMarker(decimal::Decimal t0, decimal::Decimal ftl, int64_t mode) const;
  // The earliest / latest detection in the window.
  FoundRead Min(gen::PartID pid, decimal::Decimal minTime, decimal::Decimal maxTime,
                decimal::Decimal ftl, int64_t mode) const;
  FoundRead MinMarker(decimal::Decimal minTime, decimal::Decimal maxTime, decimal::Decimal ftl,
                      int64_t mode) const;
  FoundRead Max(gen::PartID pid, decimal::Decimal minTime, decimal::Decimal maxTime,
                decimal::Decimal ftl, int64_t mode) const;
  FoundRead MaxMarker(decimal::Decimal minTime, decimal::Decimal maxTime, decimal::Decimal ftl,
                      int64_t mode) const;
  // The time of the n-th counted read.
  FoundTime NthRead(gen::PartID pid, int64_t n, decimal::Decimal minTime, decimal::Decimal maxTime,
                    decimal::Decimal ftl, int64_t mode, decimal::Decimal minLapTime) const;
  // n = 1: the time of the first counted read; n > 1: counted read n less
  // counted read n - 1.
  FoundTime LapNth(gen::PartID pid, int64_t n, decimal::Decimal minTime, decimal::Decimal maxTime,
                   decimal::Decimal ftl, int64_t mode, decimal::Decimal minLapTime) const;
  // The net time: counted read `laps` from t0 + minLapTime on, less the
  // participant's last crossing before t0 + minLapTime (else less t0).
  FoundTime ChipTime(gen::PartID pid, int64_t laps, decimal::Decimal t0, decimal::Decimal ftl,
                     int64_t mode, decimal::Decimal minLapTime) const;
  // The time nearest to refTime in the window; on equal distances the earlier.
  FoundTime ClosestTo(gen::PartID pid, decimal::Decimal minTime, decimal::Decimal maxTime,
                      decimal::Decimal ftl, int64_t mode, decimal::Decimal refTime) const;
  // The detection with the highest RSSI in the window; on equal values the earlier.
  FoundRead MaxRSSI(gen::PartID pid, decimal::Decimal minTime, decimal::Decimal maxTime,
                    decimal::Decimal ftl, int64_t mode) const;
  // The number of counted reads, at most maxLaps when maxLaps > 0.
  int64_t LapCount(gen::PartID pid, int64_t maxLaps, decimal::Decimal minTime,
                   decimal::Decimal maxTime, decimal::Decimal ftl, int64_t mode,
                   decimal::Decimal minLapTime) const;
  // Over the first maxLaps counted reads (all when maxLaps <= 0): the shortest,
  // longest and last lap; the last counted read less t0; that divided by the
  // number of laps (cut toward zero, in ten-thousandths).
  FoundTime LapMin(gen::PartID pid, int64_t maxLaps, decimal::Decimal minTime,
                   decimal::Decimal maxTime, decimal::Decimal ftl, int64_t mode,
                   decimal::Decimal minLapTime, decimal::Decimal t0) const;
  FoundTime LapMax(gen::PartID pid, int64_t maxLaps, decimal::Decimal minTime,
                   decimal::Decimal maxTime, decimal::Decimal ftl, int64_t mode,
                   decimal::Decimal minLapTime, decimal::Decimal t0) const;
  FoundTime LapLast(gen::PartID pid, int64_t maxLaps, decimal::Decimal minTime,
                    decimal::Decimal maxTime, decimal::Decimal ftl, int64_t mode,
                    decimal::Decimal minLapTime, decimal::Decimal t0) const;
  FoundTime LapSum(gen::PartID pid, int64_t maxLaps, decimal::Decimal minTime,
                   decimal::Decimal maxTime, decimal::Decimal ftl, int64_t mode,
                   decimal::Decimal minLapTime, decimal::Decimal t0) const;
  FoundTime LapAvg(gen::PartID pid, int64_t maxLaps, decimal::Decimal minTime,
                   decimal::Decimal maxTime, decimal::Decimal ftl, int64_t mode,
                   decimal::Decimal minLapTime, decimal::Decimal t0) const;

  // ---- The raw data functions of result formulas ----
  //
  // Entry i of t0, laps, minLapTimes and ftls belongs to pids[i] (each list at
  // least as long as pids). ftls holds 0 where no cut applies. The answer has
  // one value per participant: a Decimal, or the empty value where nothing is
  // found (CalcCount: always an integer).
  struct Columns {
    const gen::PartIDList& pids;                    // the participants
    std::span<const decimal::Decimal> t0;           // their T0 times
    std::span<const int64_t> laps;                  // their contests' lap counts
    std::span<const decimal::Decimal> minLapTimes;  // their contests' minimum lap times
    std::span<const decimal::Decimal> ftls;         // their finish time limits, or 0
    int64_t mode = 0;                               // the cut mode
  };
  variant::VariantList CalcStart(const Columns& c, bool subtractT0) const;   // (RAWDATA0)
  variant::VariantList CalcFinish(const Columns& c, bool subtractT0) const;  // (RAWDATAF)
  variant::VariantList CalcChip(const Columns& c) const;                     // (RAWDATAC)
  variant::VariantList CalcFirst(const Columns& c, bool subtractT0) const;   // (RAWDATAA)
  variant::VariantList CalcLast(const Columns& c, bool subtractT0) const;    // (RAWDATAZ)
  variant::VariantList CalcSum(const Columns& c) const;                      // (RAWDATALSUM)
  variant::VariantList CalcCount(const Columns& c) const;                    // (RAWDATALCOUNT)
  variant::VariantList CalcLastLap(const Columns& c) const;                  // (RAWDATALLAST)
  variant::VariantList CalcMinLap(const Columns& c) const;                   // (RAWDATALMIN)
  variant::VariantList CalcAvgLap(const Columns& c) const;                   // (RAWDATALAVG)
  variant::VariantList CalcMaxLap(const Columns& c) const;                   // (RAWDATALMAX)
  variant::VariantList CalcLap1MT0(const Columns& c) const;                  // (RAWDATAL1-T0)
  variant::VariantList CalcAfterLastLap(const Columns& c,
                                        bool subtractT0) const;  // (RAWDATALAFTERLAST)
  variant::VariantList CalcLap1Net(const Columns& c) const;      // (RAWDATAL1NET)
  variant::VariantList CalcLapNo(const Columns& c, int64_t n,
                                 bool subtractT0) const;  // (RAWDATALn)
  variant::VariantList CalcReadNo(const Columns& c, int64_t n,
                                  bool subtractT0) const;  // (RAWDATAn)

  // Participant slots held (tests and benchmarks).
  size_t Slots() const;

 private:
  friend std::shared_ptr<RawDataStore> NewRawDataStore(dependencies::Dependencies* deps,
                                                       const std::string& timingPointName);

  // The list of pid, or null when pid lies outside. Lock held.
  const SortedMemRawData* listOf(gen::PartID pid) const;
  // Grows items_ so that pid has a slot. Exclusive lock held (or loading).
  void cover(gen::PartID pid);
  // fn(list of pid) under the shared lock; R{} when pid lies outside.
  template <class R, class Fn>
  R withList(gen::PartID pid, Fn&& fn) const;
  // The number of participants; throws std::invalid_argument when a column is shorter.
  static size_t checkColumns(const Columns& c);
  // One value per participant of c: fn(list, t0, laps, minLapTime, ftl) gives
  // a found time; participants outside the list get the empty value.
  template <class Fn>
  variant::VariantList perParticipant(const Columns& c, Fn&& fn) const;

  std::vector<SortedMemRawData>
      items_;                      // by participant number; slots past the last added are empty
  SortedMemRawData markers_;       // marker detections
  int64_t entityID_ = 0;           // "RawData_<name>"; 0 without registry
  int64_t entityIDMarkers_ = 0;    // "Marker_<name>"; 0 without registry
  mutable helpers::RWLock mutex_;  // guards items_ and markers_
};

// A new empty store; with a registry it is registered as "RawData_" and as
// "Marker_" followed by the timing point name (labels empty).
std::shared_ptr<RawDataStore> NewRawDataStore(dependencies::Dependencies* deps,
                                              const std::string& timingPointName);

}  // namespace omnix::rawdatastore
