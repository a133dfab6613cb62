#include "omnixserver/pkg/events/engine/rawdata/rawdatastore/raw_data_store.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <utility>

#include "omnixserver/pkg/events/engine/times/time_record.h"

namespace omnix::rawdatastore {

using decimal::Decimal;

namespace {

// The open upper end of a window.
constexpr Decimal kOpen = times::kNoTime;

// The time from which detections are cut off; kOpen when nothing is cut.
Decimal cutOf(const SortedMemRawData& l, Decimal ftl, int64_t mode) {
  if (ftl.raw == 0) return kOpen;
  if (mode == kCutAtLimit) return ftl;
  if (mode == kCutAfterFirstLater) {
    const MemRawData* later = std::upper_bound(
        l.begin(), l.end(), ftl, [](Decimal t, const MemRawData& r) { return t < r.Time; });
    if (later == l.end()) return kOpen;
    // One ten-thousandth past it keeps detections at exactly that time too.
    return later->Time + Decimal(1);
  }
  return kOpen;
}

// The exclusive upper bound of the window after the cut.
Decimal upperOf(const SortedMemRawData& l, Decimal maxTime, Decimal ftl, int64_t mode) {
  return std::min(cutOf(l, ftl, mode), maxTime);
}

// Whether the window cannot hold anything: no detection at or after minTime.
bool endsBefore(const SortedMemRawData& l, Decimal minTime) {
  return l.empty() || l.back().Time < minTime;
}

FoundRead minOf(const SortedMemRawData& l, Decimal minTime, Decimal maxTime, Decimal ftl,
                int64_t mode) {
  if (endsBefore(l, minTime)) return {};
  const Decimal upper = upperOf(l, maxTime, ftl, mode);
  for (const MemRawData& r : l) {
    if (r.Time >= upper) break;
    if (r.Time >= minTime) return {r, true};
  }
  return {};
}

FoundRead maxOf(const SortedMemRawData& l, Decimal minTime, Decimal maxTime, Decimal ftl,
                int64_t mode) {
  if (endsBefore(l, minTime)) return {};
  const Decimal upper = upperOf(l, maxTime, ftl, mode);
  for (size_t i = l.size(); i > 0; --i) {
    const MemRawData& r = l[i - 1];
    if (r.Time < minTime) break;
    if (r.Time < upper) return {r, true};
  }
  return {};
}

// Calls fn(time) for each counted read in ascending order until fn answers
// false: reads in [minTime, upper) that lie at least minLap after the
// previous counted read (the first one is exempt).
template <class Fn>
void countedReads(const SortedMemRawData& l, Decimal minTime, Decimal upper, Decimal minLap,
                  Fn&& fn) {
  bool any = false;
  Decimal prev;
  for (const MemRawData& r : l) {
    if (r.Time >= upper) break;
    if (r.Time < minTime) continue;
    if (any && r.Time - prev < minLap) continue;
    any = true;
    prev = r.Time;
    if (!fn(r.Time)) return;
  }
}

FoundTime nthRead(const SortedMemRawData& l, int64_t n, Decimal minTime, Decimal maxTime,
                  Decimal ftl, int64_t mode, Decimal minLap) {
  if (n <= 0 || l.size() < static_cast<uint64_t>(n)) return {};
  FoundTime out;
  int64_t k = 0;
  countedReads(l, minTime, upperOf(l, maxTime, ftl, mode), minLap, [&](Decimal t) {
    if (++k < n) return true;
    out = {t, true};
    return false;
  });
  return out;
}

FoundTime lapNth(const SortedMemRawData& l, int64_t n, Decimal minTime, Decimal maxTime,
                 Decimal ftl, int64_t mode, Decimal minLap) {
  if (n <= 0 || l.size() < static_cast<uint64_t>(n)) return {};
  FoundTime out;
  int64_t k = 0;
  Decimal prev;
  countedReads(l, minTime, upperOf(l, maxTime, ftl, mode), minLap, [&](Decimal t) {
    if (++k < n) {
      prev = t;
      return true;
    }
    out = {n == 1 ? t : t - prev, true};
    return false;
  });
  return out;
}

FoundTime chipTime(const SortedMemRawData& l, int64_t laps, Decimal t0, Decimal ftl, int64_t mode,
                   Decimal minLap) {
  const FoundTime finish = nthRead(l, laps, t0 + minLap, kOpen, ftl, mode, minLap);
  if (!finish.found) return {};
  // The participant's own crossing within the first minimum lap time.
  const FoundRead start = maxOf(l, t0, t0 + minLap, ftl, mode);
  return {finish.time - (start.found ? start.read.Time : t0), true};
}

FoundTime closestTo(const SortedMemRawData& l, Decimal minTime, Decimal maxTime, Decimal ftl,
                    int64_t mode, Decimal ref) {
  const Decimal upper = upperOf(l, maxTime, ftl, mode);
  FoundTime out;
  uint64_t best = 0;
  for (const MemRawData& r : l) {
    if (r.Time >= upper) break;
    if (r.Time < minTime) continue;
    // In unsigned arithmetic, so that no distance overflows.
    const uint64_t d = r.Time >= ref
                           ? static_cast<uint64_t>(r.Time.raw) - static_cast<uint64_t>(ref.raw)
                           : static_cast<uint64_t>(ref.raw) - static_cast<uint64_t>(r.Time.raw);
    if (!out.found || d < best) {
      out = {r.Time, true};
      best = d;
    }
  }
  return out;
}

FoundRead maxRSSI(const SortedMemRawData& l, Decimal minTime, Decimal maxTime, Decimal ftl,
                  int64_t mode) {
  const Decimal upper = upperOf(l, maxTime, ftl, mode);
  FoundRead out;
  for (const MemRawData& r : l) {
    if (r.Time >= upper) break;
    if (r.Time < minTime) continue;
    if (!out.found || r.RSSI > out.read.RSSI) out = {r, true};
  }
  return out;
}

// What the lap queries report of the counted reads.
struct lapStats {
  int64_t count = 0;  // counted reads taken
  Decimal shortest;   // shortest lap
  Decimal longest;    // longest lap
  Decimal last;       // the last lap
  Decimal lastRead;   // time of the last counted read taken
};

lapStats laps(const SortedMemRawData& l, int64_t maxLaps, Decimal minTime, Decimal maxTime,
              Decimal ftl, int64_t mode, Decimal minLap, Decimal t0) {
  lapStats s;
  Decimal prev = t0;  // lap 1 is measured from t0
  countedReads(l, minTime, upperOf(l, maxTime, ftl, mode), minLap, [&](Decimal t) {
    const Decimal lap = t - prev;
    prev = t;
    if (s.count == 0 || lap < s.shortest) s.shortest = lap;
    if (s.count == 0 || lap > s.longest) s.longest = lap;
    s.last = lap;
    s.lastRead = t;
    ++s.count;
    return maxLaps <= 0 || s.count < maxLaps;
  });
  return s;
}

int64_t lapCount(const SortedMemRawData& l, int64_t maxLaps, Decimal minTime, Decimal maxTime,
                 Decimal ftl, int64_t mode, Decimal minLap) {
  if (endsBefore(l, minTime)) return 0;
  int64_t n = 0;
  countedReads(l, minTime, upperOf(l, maxTime, ftl, mode), minLap, [&](Decimal) {
    ++n;
    return maxLaps <= 0 || n < maxLaps;
  });
  return n;
}

FoundTime lapSum(const lapStats& s, Decimal t0) {
  if (s.count == 0) return {};
  return {s.lastRead - t0, true};
}

FoundTime lapAvg(const lapStats& s, Decimal t0) {
  if (s.count == 0) return {};
  return {Decimal((s.lastRead - t0).raw / s.count), true};
}

FoundTime shortestLap(const lapStats& s) {
  return s.count > 0 ? FoundTime{s.shortest, true} : FoundTime{};
}
FoundTime longestLap(const lapStats& s) {
  return s.count > 0 ? FoundTime{s.longest, true} : FoundTime{};
}
FoundTime lastLap(const lapStats& s) { return s.count > 0 ? FoundTime{s.last, true} : FoundTime{}; }

// The value less t0 when asked to.
FoundTime lessT0(FoundTime f, Decimal t0, bool subtract) {
  if (f.found && subtract) f.time = f.time - t0;
  return f;
}

FoundTime timeOf(FoundRead r) { return {r.read.Time, r.found}; }

}  // namespace

// ---- Changes -------------------------------------------------------------------

void RawDataStore::cover(gen::PartID pid) {
  if (static_cast<size_t>(pid) >= items_.size())
    items_.resize(static_cast<size_t>(pid) + kGrowStep);
}

void RawDataStore::AddInitial(gen::PartID pid, const MemRawData& r) {
  if (pid < 0) return;  // a temporary copy has no slot
  cover(pid);
  items_[static_cast<size_t>(pid)].Insert(r);
}

void RawDataStore::Add(gen::PartID pid, const MemRawData& r) {
  std::unique_lock lock(mutex_);
  AddInitial(pid, r);
}

void RawDataStore::AddMarkerInitial(const MemRawData& r) { markers_.Insert(r); }

void RawDataStore::AddMarker(const MemRawData& r) {
  std::unique_lock lock(mutex_);
  markers_.Insert(r);
}

void RawDataStore::Clear() {
  std::vector<SortedMemRawData> gone;  // freed after the lock is released
  {
    std::unique_lock lock(mutex_);
    gone.swap(items_);
    markers_.Clear();
  }
}

void RawDataStore::Remove(gen::PartID pid) {
  std::unique_lock lock(mutex_);
  if (pid >= 0 && static_cast<size_t>(pid) < items_.size()) {
    items_[static_cast<size_t>(pid)].Clear();
  }
}

bool RawDataStore::RemoveTime(gen::PartID pid, Decimal t) {
  std::unique_lock lock(mutex_);
  if (pid < 0 || static_cast<size_t>(pid) >= items_.size()) return false;
  return items_[static_cast<size_t>(pid)].RemoveTime(t);
}

bool RawDataStore::RemoveMarker(Decimal t) {
  std::unique_lock lock(mutex_);
  return markers_.RemoveTime(t);
}

bool RawDataStore::Swap(gen::PartID a, gen::PartID b) {
  std::unique_lock lock(mutex_);
  if (a < 0 || b < 0) return false;
  if (static_cast<size_t>(a) >= items_.size() && static_cast<size_t>(b) >= items_.size()) {
    return false;
  }
  cover(std::max(a, b));
  std::swap(items_[static_cast<size_t>(a)], items_[static_cast<size_t>(b)]);
  return true;
}

// ---- Queries -------------------------------------------------------------------

const SortedMemRawData* RawDataStore::listOf(gen::PartID pid) const {
  if (pid < 0 || static_cast<size_t>(pid) >= items_.size()) return nullptr;
  return &items_[static_cast<size_t>(pid)];
}

size_t RawDataStore::Slots() const {
  std::shared_lock lock(mutex_);
  return items_.size();
}

namespace {

std::vector<MemRawData> entries(const SortedMemRawData& l, Decimal t0, Decimal ftl, int64_t mode) {
  std::vector<MemRawData> out;
  const Decimal upper = upperOf(l, kOpen, ftl, mode);
  for (const MemRawData& r : l) {
    if (r.Time >= upper) break;
    if (r.Time >= t0) out.push_back(r);
  }
  return out;
}

}  // namespace

template <class R, class Fn>
R RawDataStore::withList(gen::PartID pid, Fn&& fn) const {
  std::shared_lock lock(mutex_);
  const SortedMemRawData* l = listOf(pid);
  return l != nullptr ? R(fn(*l)) : R{};
}

std::vector<MemRawData> RawDataStore::GetEntries(gen::PartID pid, Decimal t0, Decimal ftl,
                                                 int64_t mode) const {
  return withList<std::vector<MemRawData>>(
      pid, [&](const SortedMemRawData& l) { return entries(l, t0, ftl, mode); });
}

std::vector<MemRawData> RawDataStore::GetMarker(Decimal t0, Decimal ftl, int64_t mode) const {
  std::shared_lock lock(mutex_);
  return entries(markers_, t0, ftl, mode);
}

FoundRead RawDataStore::Min(gen::PartID pid, Decimal minTime, Decimal maxTime, Decimal ftl,
                            int64_t mode) const {
  return withList<FoundRead>(
      pid, [&](const SortedMemRawData& l) { return minOf(l, minTime, maxTime, ftl, mode); });
}

FoundRead RawDataStore::MinMarker(Decimal minTime, Decimal maxTime, Decimal ftl,
                                  int64_t mode) const {
  std::shared_lock lock(mutex_);
  return minOf(markers_, minTime, maxTime, ftl, mode);
}

FoundRead RawDataStore::Max(gen::PartID pid, Decimal minTime, Decimal maxTime, Decimal ftl,
                            int64_t mode) const {
  return withList<FoundRead>(
      pid, [&](const SortedMemRawData& l) { return maxOf(l, minTime, maxTime, ftl, mode); });
}

FoundRead RawDataStore::MaxMarker(Decimal minTime, Decimal maxTime, Decimal ftl,
                                  int64_t mode) const {
  std::shared_lock lock(mutex_);
  return maxOf(markers_, minTime, maxTime, ftl, mode);
}

FoundTime RawDataStore::NthRead(gen::PartID pid, int64_t n, Decimal minTime, Decimal maxTime,
                                Decimal ftl, int64_t mode, Decimal minLapTime) const {
  return withList<FoundTime>(pid, [&](const SortedMemRawData& l) {
    return nthRead(l, n, minTime, maxTime, ftl, mode, minLapTime);
  });
}

FoundTime RawDataStore::LapNth(gen::PartID pid, int64_t n, Decimal minTime, Decimal maxTime,
                               Decimal ftl, int64_t mode, Decimal minLapTime) const {
  return withList<FoundTime>(pid, [&](const SortedMemRawData& l) {
    return lapNth(l, n, minTime, maxTime, ftl, mode, minLapTime);
  });
}

FoundTime RawDataStore::ChipTime(gen::PartID pid, int64_t lapsToGo, Decimal t0, Decimal ftl,
                                 int64_t mode, Decimal minLapTime) const {
  return withList<FoundTime>(pid, [&](const SortedMemRawData& l) {
    return chipTime(l, lapsToGo, t0, ftl, mode, minLapTime);
  });
}

FoundTime RawDataStore::ClosestTo(gen::PartID pid, Decimal minTime, Decimal maxTime, Decimal ftl,
                                  int64_t mode, Decimal refTime) const {
  return withList<FoundTime>(pid, [&](const SortedMemRawData& l) {
    return closestTo(l, minTime, maxTime, ftl, mode, refTime);
  });
}

FoundRead RawDataStore::MaxRSSI(gen::PartID pid, Decimal minTime, Decimal maxTime, Decimal ftl,
                                int64_t mode) const {
  return withList<FoundRead>(
      pid, [&](const SortedMemRawData& l) { return maxRSSI(l, minTime, maxTime, ftl, mode); });
}

int64_t RawDataStore::LapCount(gen::PartID pid, int64_t maxLaps, Decimal minTime, Decimal maxTime,
                               Decimal ftl, int64_t mode, Decimal minLapTime) const {
  return withList<int64_t>(pid, [&](const SortedMemRawData& l) {
    return lapCount(l, maxLaps, minTime, maxTime, ftl, mode, minLapTime);
  });
}

FoundTime RawDataStore::LapMin(gen::PartID pid, int64_t maxLaps, Decimal minTime, Decimal maxTime,
                               Decimal ftl, int64_t mode, Decimal minLapTime, Decimal t0) const {
  return withList<FoundTime>(pid, [&](const SortedMemRawData& l) {
    return shortestLap(laps(l, maxLaps, minTime, maxTime, ftl, mode, minLapTime, t0));
  });
}

FoundTime RawDataStore::LapMax(gen::PartID pid, int64_t maxLaps, Decimal minTime, Decimal maxTime,
                               Decimal ftl, int64_t mode, Decimal minLapTime, Decimal t0) const {
  return withList<FoundTime>(pid, [&](const SortedMemRawData& l) {
    return longestLap(laps(l, maxLaps, minTime, maxTime, ftl, mode, minLapTime, t0));
  });
}

FoundTime RawDataStore::LapLast(gen::PartID pid, int64_t maxLaps, Decimal minTime, Decimal maxTime,
                                Decimal ftl, int64_t mode, Decimal minLapTime, Decimal t0) const {
  return withList<FoundTime>(pid, [&](const SortedMemRawData& l) {
    return lastLap(laps(l, maxLaps, minTime, maxTime, ftl, mode, minLapTime, t0));
  });
}

FoundTime RawDataStore::LapSum(gen::PartID pid, int64_t maxLaps, Decimal minTime, Decimal maxTime,
                               Decimal ftl, int64_t mode, Decimal minLapTime, Decimal t0) const {
  return withList<FoundTime>(pid, [&](const SortedMemRawData& l) {
    return lapSum(laps(l, maxLaps, minTime, maxTime, ftl, mode, minLapTime, t0), t0);
  });
}

FoundTime RawDataStore::LapAvg(gen::PartID pid, int64_t maxLaps, Decimal minTime, Decimal maxTime,
                               Decimal ftl, int64_t mode, Decimal minLapTime, Decimal t0) const {
  return withList<FoundTime>(pid, [&](const SortedMemRawData& l) {
    return lapAvg(laps(l, maxLaps, minTime, maxTime, ftl, mode, minLapTime, t0), t0);
  });
}

// ---- The raw data functions ------------------------------------------------------

size_t RawDataStore::checkColumns(const Columns& c) {
  const size_t n = c.pids.size();
  // A shorter column is a caller's mistake (a panic), refused before anything is read.
  if (c.t0.size() < n || c.laps.size() < n || c.minLapTimes.size() < n || c.ftls.size() < n) {
    throw std::invalid_argument("raw data function: a column is shorter than the participants");
  }
  return n;
}

template <class Fn>
variant::VariantList RawDataStore::perParticipant(const Columns& c, Fn&& fn) const {
  const size_t n = checkColumns(c);
  variant::VariantList out(n);  // empty values where nothing is found
  std::shared_lock lock(mutex_);
  for (size_t i = 0; i < n; ++i) {
    const SortedMemRawData* l = listOf(c.pids[i]);
    if (l == nullptr) continue;
    const FoundTime f = fn(*l, c.t0[i], c.laps[i], c.minLapTimes[i], c.ftls[i]);
    if (f.found) out[i] = variant::RDecimal(f.time);
  }
  return out;
}

variant::VariantList RawDataStore::CalcStart(const Columns& c, bool subtractT0) const {
  return perParticipant(
      c, [&](const SortedMemRawData& l, Decimal t0, int64_t, Decimal m, Decimal ftl) {
        return lessT0(timeOf(maxOf(l, t0, t0 + m, ftl, c.mode)), t0, subtractT0);
      });
}

variant::VariantList RawDataStore::CalcFinish(const Columns& c, bool subtractT0) const {
  return perParticipant(
      c, [&](const SortedMemRawData& l, Decimal t0, int64_t L, Decimal m, Decimal ftl) {
        return lessT0(nthRead(l, L, t0 + m, kOpen, ftl, c.mode, m), t0, subtractT0);
      });
}

variant::VariantList RawDataStore::CalcChip(const Columns& c) const {
  return perParticipant(c, [&](const SortedMemRawData& l, Decimal t0, int64_t L, Decimal m,
                               Decimal ftl) { return chipTime(l, L, t0, ftl, c.mode, m); });
}

variant::VariantList RawDataStore::CalcFirst(const Columns& c, bool subtractT0) const {
  return perParticipant(c,
                        [&](const SortedMemRawData& l, Decimal t0, int64_t, Decimal, Decimal ftl) {
                          return lessT0(timeOf(minOf(l, t0, kOpen, ftl, c.mode)), t0, subtractT0);
                        });
}

variant::VariantList RawDataStore::CalcLast(const Columns& c, bool subtractT0) const {
  return perParticipant(c,
                        [&](const SortedMemRawData& l, Decimal t0, int64_t, Decimal, Decimal ftl) {
                          return lessT0(timeOf(maxOf(l, t0, kOpen, ftl, c.mode)), t0, subtractT0);
                        });
}

variant::VariantList RawDataStore::CalcSum(const Columns& c) const {
  return perParticipant(
      c, [&](const SortedMemRawData& l, Decimal t0, int64_t L, Decimal m, Decimal ftl) {
        return lapSum(laps(l, L, t0 + m, kOpen, ftl, c.mode, m, t0), t0);
      });
}

variant::VariantList RawDataStore::CalcCount(const Columns& c) const {
  const size_t n = checkColumns(c);
  variant::VariantList out(n);
  std::shared_lock lock(mutex_);
  for (size_t i = 0; i < n; ++i) {
    const SortedMemRawData* l = listOf(c.pids[i]);
    const Decimal t0 = c.t0[i];
    const Decimal m = c.minLapTimes[i];
    out[i] = variant::RInt(
        l != nullptr ? lapCount(*l, c.laps[i], t0 + m, kOpen, c.ftls[i], c.mode, m) : 0);
  }
  return out;
}

variant::VariantList RawDataStore::CalcLastLap(const Columns& c) const {
  return perParticipant(
      c, [&](const SortedMemRawData& l, Decimal t0, int64_t L, Decimal m, Decimal ftl) {
        return lastLap(laps(l, L, t0 + m, kOpen, ftl, c.mode, m, t0));
      });
}

variant::VariantList RawDataStore::CalcMinLap(const Columns& c) const {
  return perParticipant(
      c, [&](const SortedMemRawData& l, Decimal t0, int64_t L, Decimal m, Decimal ftl) {
        return shortestLap(laps(l, L, t0 + m, kOpen, ftl, c.mode, m, t0));
      });
}

variant::VariantList RawDataStore::CalcAvgLap(const Columns& c) const {
  return perParticipant(
      c, [&](const SortedMemRawData& l, Decimal t0, int64_t L, Decimal m, Decimal ftl) {
        return lapAvg(laps(l, L, t0 + m, kOpen, ftl, c.mode, m, t0), t0);
      });
}

variant::VariantList RawDataStore::CalcMaxLap(const Columns& c) const {
  return perParticipant(
      c, [&](const SortedMemRawData& l, Decimal t0, int64_t L, Decimal m, Decimal ftl) {
        return longestLap(laps(l, L, t0 + m, kOpen, ftl, c.mode, m, t0));
      });
}

variant::VariantList RawDataStore::CalcLap1MT0(const Columns& c) const {
  return perParticipant(
      c, [&](const SortedMemRawData& l, Decimal t0, int64_t L, Decimal m, Decimal ftl) {
        if (L <= 0) return FoundTime{};
        return lessT0(lapNth(l, 1, t0 + m, kOpen, ftl, c.mode, m), t0, true);
      });
}

variant::VariantList RawDataStore::CalcAfterLastLap(const Columns& c, bool subtractT0) const {
  return perParticipant(
      c, [&](const SortedMemRawData& l, Decimal t0, int64_t L, Decimal m, Decimal ftl) {
        FoundTime f = lapSum(laps(l, L, t0 + m, kOpen, ftl, c.mode, m, t0), t0);
        // Back to the time of the last counted read unless times are relative to T0.
        if (f.found && !subtractT0) f.time = f.time + t0;
        return f;
      });
}

variant::VariantList RawDataStore::CalcLap1Net(const Columns& c) const {
  return perParticipant(c, [&](const SortedMemRawData& l, Decimal t0, int64_t, Decimal m,
                               Decimal ftl) { return chipTime(l, 1, t0, ftl, c.mode, m); });
}

variant::VariantList RawDataStore::CalcLapNo(const Columns& c, int64_t n, bool subtractT0) const {
  return perParticipant(
      c, [&](const SortedMemRawData& l, Decimal t0, int64_t L, Decimal m, Decimal ftl) {
        if (L < n) return FoundTime{};
        return lessT0(lapNth(l, n, t0 + m, kOpen, ftl, c.mode, m), t0, n == 1 && subtractT0);
      });
}

variant::VariantList RawDataStore::CalcReadNo(const Columns& c, int64_t n, bool subtractT0) const {
  return perParticipant(
      c, [&](const SortedMemRawData& l, Decimal t0, int64_t L, Decimal m, Decimal ftl) {
        if (L < n) return FoundTime{};
        return lessT0(nthRead(l, n, t0 + m, kOpen, ftl, c.mode, m), t0, subtractT0);
      });
}

// ---- Construction ----------------------------------------------------------------

std::shared_ptr<RawDataStore> NewRawDataStore(dependencies::Dependencies* deps,
                                              const std::string& timingPointName) {
  auto store = std::make_shared<RawDataStore>();
  if (deps != nullptr) {
    store->entityID_ = deps->RegisterEntity("RawData_" + timingPointName, "", store);
    store->entityIDMarkers_ = deps->RegisterEntity("Marker_" + timingPointName, "", store);
  }
  return store;
}

}  // namespace omnix::rawdatastore
