#include "omnixserver/pkg/events/engine/splits/dataset/setup.h"

#include <algorithm>
#include <utility>

#include "lib/helpers/unicode.h"
#include "omnixserver/pkg/events/engine/rawdata/raw_data.h"
#include "omnixserver/pkg/events/engine/times/round_time.h"

namespace omnix::splits::dataset {

namespace {

using decimal::Decimal;

// The start of the race as a time: 0, exact and rounded.
const times::Time kZeroTime{Decimal(), Decimal(), std::string()};

// a × mul / div on the raw value, the division cut toward zero; 128 bits in
// between so that no distance or window of a real course can overflow.
Decimal mulDiv(Decimal a, int64_t mul, int64_t div) {
  return Decimal(static_cast<int64_t>(static_cast<__int128>(a.raw) * mul / div));
}

// A quotient that is 0 when the divisor is (a speed window with an open end).
Decimal quotientOrZero(Decimal a, Decimal b) {
  if (b.raw == 0) return Decimal();
  return a.DivDecimal(b);
}

// factor × difference / kFactorScale on raw values, cut toward zero.
int64_t scaled(int64_t factor, int64_t difference) {
  return static_cast<int64_t>(static_cast<__int128>(factor) * difference / kFactorScale);
}

// difference × kFactorScale / divisor on raw values, cut toward zero.
int64_t factorOf(int64_t difference, int64_t divisor) {
  return static_cast<int64_t>(static_cast<__int128>(difference) * kFactorScale / divisor);
}

}  // namespace

int64_t SpeedOrPaceUnit(std::string_view speedOrPace, int64_t typeOfSport, bool imperial) {
  const std::string s = helpers::ToLower(speedOrPace);
  if (s == "m/s") return kUnitMs;
  if (s == "mph") return kUnitMph;
  if (s == "km/h") return kUnitKmh;
  if (s == "none") return kUnitNone;
  if (s == "min/km") return kUnitMinKm;
  if (s == "min/100m") return kUnitMin100m;
  if (s == "min/mile") return kUnitMinMile;
  switch (typeOfSport) {
    case kSportSwim:
      return kUnitMin100m;
    case kSportBike:
    case kSportBike2:
      return imperial ? kUnitMph : kUnitKmh;
    case kSportNoUnit:
      return kUnitNone;
    default:
      return imperial ? kUnitMinMile : kUnitMinKm;
  }
}

void FreeSlots(SplitDataSet& ds, times::TimeStore& store) {
  store.Write([&](times::TimeStoreWriter& w) {
    for (SplitTime& s : ds.Splits) {
      s.TOD = w.RemoveItem(s.TOD);
      s.Gun = w.RemoveItem(s.Gun);
      s.Chip = w.RemoveItem(s.Chip);
      s.Sector = w.RemoveItem(s.Sector);
    }
    for (LegTime& l : ds.Legs) l.Sector = w.RemoveItem(l.Sector);
  });
}

// ---- Construction ------------------------------------------------------------------

CalculatorBase::CalculatorBase(const Params& p)
    : timeRounding_(p.timeRounding),
      timeFormat_(p.timeFormat),
      dayTimeFormat_(p.dayTimeFormat),
      timingMode_(p.timingMode),
      timingModeFilter_(p.timingModeFilter),
      contestID_(p.contestID),
      rawData_(p.rawData) {
  if (timingMode_ == kTimingFilter && p.fields != nullptr) {
    timingModeFilterField_ = p.fields->GetField(timingModeFilter_, nullptr);
  }
  buildSplits(p);
  buildLegs(p);
}

void CalculatorBase::buildSplits(const Params& p) {
  const bool imperial = p.unitsOfMeasurement != 0;
  for (const auto& defPtr : p.splits) {
    if (!defPtr) continue;
    const model::Split& def = *defPtr;
    if (def.Contest != contestID_ || def.SplitType == kSplitTypeLeg) continue;
    SplitCalc s;
    s.ID = def.ID;
    s.Name = def.Name;
    s.NameUC = helpers::ToUpper(def.Name);
    s.Label = def.Label;
    s.SplitType = def.SplitType;
    s.BackupOffset = def.BackupOffset;
    s.TypeOfSport = def.TypeOfSport;
    s.Color = def.Color;
    s.OrderPos = def.OrderPos;
    s.DistanceUnit = def.DistanceUnit;

    const std::string unit = helpers::ToLower(def.DistanceUnit);
    if (unit == "km") {
      s.Distance = def.Distance.MultInt(1000);
    } else if (unit == "miles") {
      s.Distance = mulDiv(def.Distance, 1609344, 1000);
    } else {
      s.Distance = def.Distance;
    }
    if (def.DistanceFrom == -1) {
      if (!splits_.empty()) s.Distance += splits_.back().Distance;
    } else if (def.DistanceFrom > 0) {
      for (const SplitCalc& o : splits_) {
        if (o.ID != def.DistanceFrom) continue;
        if (def.OrderPos >= o.OrderPos) s.Distance += o.Distance;
        break;
      }
    }

    s.TimeMin = def.TimeMin;
    s.TimeMax = def.TimeMax;
    s.TimeMode = def.TimeMode;
    if (p.rawData != nullptr) {
      if (!def.TimingPoint.empty()) s.RDSMain = p.rawData->GetRawDataStore(def.TimingPoint, p.env);
      if (!def.Backup.empty()) s.RDSBackup = p.rawData->GetRawDataStore(def.Backup, p.env);
    }

    const Decimal d = splits_.empty() ? s.Distance : s.Distance - splits_.back().Distance;
    const int64_t mode = def.TimeMode;
    if (mode == -8 || mode == -7 || mode == -6) {
      Decimal a = d;
      if (mode == -7) a = mulDiv(d, 360000, 160934);
      if (mode == -6) a = mulDiv(d, 3600, 1000);
      // The fastest speed gives the shortest time; a missing lowest speed
      // leaves the window open.
      s.TimeMin = quotientOrZero(a, def.TimeMax);
      s.TimeMax = quotientOrZero(a, def.TimeMin);
      s.TimeMode = -2;
    } else if (mode == -5 || mode == -4 || mode == -3) {
      auto pace = [&](Decimal bound) {
        const Decimal x = d.Mult(bound);
        if (mode == -5) return mulDiv(x, 1, 100);
        if (mode == -4) return mulDiv(x, 1000, 1609344);
        return mulDiv(x, 1, 1000);
      };
      s.TimeMin = pace(def.TimeMin);
      s.TimeMax = pace(def.TimeMax);
      s.TimeMode = -2;
    } else if (mode > 0) {
      s.TimeMode = 0;
      for (size_t k = 0; k < splits_.size(); ++k) {
        if (splits_[k].ID != mode) continue;
        if (def.OrderPos >= splits_[k].OrderPos) {
          s.TimeMode = 1;
          s.TimeModeRefIndex = static_cast<int64_t>(k);
        }
        break;
      }
    }
    s.SpeedOrPaceUnit = SpeedOrPaceUnit(def.SpeedOrPace, def.TypeOfSport, imperial);
    splits_.push_back(std::move(s));
  }
}

void CalculatorBase::buildLegs(const Params& p) {
  const bool imperial = p.unitsOfMeasurement != 0;
  for (const auto& defPtr : p.splits) {
    if (!defPtr) continue;
    const model::Split& def = *defPtr;
    if (def.Contest != contestID_ || def.SplitType != kSplitTypeLeg) continue;
    LegCalc l;
    l.ID = def.ID;
    l.Name = def.Name;
    l.NameUC = helpers::ToUpper(def.Name);
    l.Label = def.Label;
    l.OrderPos = def.OrderPos;
    l.Color = def.Color;
    l.SplitFromIndex = -1;
    l.SplitToIndex = -1;
    l.SplitFromIndex2 = def.SectorFrom2 != 0 ? kNoAlternative : -1;
    l.SplitToIndex2 = kNoAlternative;
    int matches = 0;
    for (size_t k = 0; k < splits_.size(); ++k) {
      const int64_t id = splits_[k].ID;
      const auto idx = static_cast<int64_t>(k);
      if (id == def.SectorFrom) {
        l.SplitFromIndex = idx;
        ++matches;
      } else if (id == def.SectorTo) {
        l.SplitToIndex = idx;
        ++matches;
      } else if (id == def.SectorFrom2) {
        l.SplitFromIndex2 = idx;
      } else if (id == def.SectorTo2) {
        l.SplitToIndex2 = idx;
      }
    }
    // Each end is a split of the list or the start of the race.
    if (matches + (def.SectorFrom == 0 ? 1 : 0) + (def.SectorTo == 0 ? 1 : 0) != 2) continue;
    if (l.SplitToIndex >= 0) {
      const SplitCalc& to = splits_[static_cast<size_t>(l.SplitToIndex)];
      l.Distance = to.Distance;
      l.SpeedOrPaceUnit = SpeedOrPaceUnit(def.SpeedOrPace, to.TypeOfSport, imperial);
    }
    if (l.SplitFromIndex >= 0)
      l.Distance -= splits_[static_cast<size_t>(l.SplitFromIndex)].Distance;
    legs_.push_back(std::move(l));
  }
}

// ---- Reading operations ------------------------------------------------------------

const SplitCalc* CalculatorBase::split(int64_t index) const {
  if (index < 0 || index >= static_cast<int64_t>(splits_.size())) return nullptr;
  return &splits_[static_cast<size_t>(index)];
}

const LegCalc* CalculatorBase::leg(int64_t index) const {
  if (index < 0 || index >= static_cast<int64_t>(legs_.size())) return nullptr;
  return &legs_[static_cast<size_t>(index)];
}

Calculator::ColIndex CalculatorBase::GetColIndex(std::string_view nameUC) const {
  for (size_t i = 0; i < splits_.size(); ++i) {
    if (splits_[i].NameUC == nameUC) return {false, static_cast<int64_t>(i)};
  }
  for (size_t i = 0; i < legs_.size(); ++i) {
    if (legs_[i].NameUC == nameUC) return {true, static_cast<int64_t>(i)};
  }
  return {false, -1};
}

std::string CalculatorBase::GetColorByIndex(bool isLeg, int64_t index) const {
  if (isLeg) {
    const LegCalc* l = leg(index);
    return l ? l->Color : std::string();
  }
  const SplitCalc* s = split(index);
  return s ? s->Color : std::string();
}

Decimal CalculatorBase::GetDistanceByIndex(bool isLeg, int64_t index) const {
  if (isLeg) {
    const LegCalc* l = leg(index);
    return l ? l->Distance : Decimal();
  }
  const SplitCalc* s = split(index);
  return s ? s->Distance : Decimal();
}

std::string CalculatorBase::GetDistanceUnitByIndex(bool isLeg, int64_t index) const {
  if (isLeg) return {};
  const SplitCalc* s = split(index);
  return s ? s->DistanceUnit : std::string();
}

int64_t CalculatorBase::GetFirstSplitIndexNonStartCheck() const {
  for (size_t i = 0; i < splits_.size(); ++i) {
    if (splits_[i].TypeOfSport != kSportPreStart) return static_cast<int64_t>(i);
  }
  return 0;
}

int64_t CalculatorBase::GetIDByIndex(bool isLeg, int64_t index) const {
  if (isLeg) {
    const LegCalc* l = leg(index);
    return l ? l->ID : 0;
  }
  const SplitCalc* s = split(index);
  return s ? s->ID : 0;
}

std::string CalculatorBase::GetLabelByIndex(bool isLeg, int64_t index) const {
  if (isLeg) {
    const LegCalc* l = leg(index);
    if (!l) return {};
    return l->Label.empty() ? l->Name : l->Label;
  }
  const SplitCalc* s = split(index);
  if (!s) return {};
  return s->Label.empty() ? s->Name : s->Label;
}

std::string CalculatorBase::GetNameByIndex(bool isLeg, int64_t index) const {
  if (isLeg) {
    const LegCalc* l = leg(index);
    return l ? l->Name : std::string();
  }
  const SplitCalc* s = split(index);
  return s ? s->Name : std::string();
}

int64_t CalculatorBase::GetOrderPosByIndex(bool isLeg, int64_t index) const {
  if (isLeg) {
    const LegCalc* l = leg(index);
    return l ? l->OrderPos : 0;
  }
  const SplitCalc* s = split(index);
  return s ? s->OrderPos : 0;
}

int64_t CalculatorBase::GetSpeedOrPaceUnit(bool isLeg, int64_t index) const {
  if (isLeg) {
    const LegCalc* l = leg(index);
    return l ? l->SpeedOrPaceUnit : 0;
  }
  const SplitCalc* s = split(index);
  return s ? s->SpeedOrPaceUnit : 0;
}

Decimal CalculatorBase::GetSplitBackupOffsetByIndex(int64_t index) const {
  const SplitCalc* s = split(index);
  return s ? s->BackupOffset : Decimal();
}

bool CalculatorBase::GetSplitHasBackupByIndex(int64_t index) const {
  const SplitCalc* s = split(index);
  return s != nullptr && s->RDSBackup != nullptr;
}

Decimal CalculatorBase::GetSplitSectorDistanceByIndex(int64_t index) const {
  const SplitCalc* s = split(index);
  if (!s) return {};
  for (int64_t k = index - 1; k >= 0; --k) {
    const SplitCalc& o = splits_[static_cast<size_t>(k)];
    if (o.SplitType != kSplitTypeInternal) return s->Distance - o.Distance;
  }
  return s->Distance;
}

int64_t CalculatorBase::GetSplitTypeByIndex(int64_t index) const {
  const SplitCalc* s = split(index);
  return s ? s->SplitType : 0;
}

int64_t CalculatorBase::GetTypeOfSportByIndex(int64_t index) const {
  const SplitCalc* s = split(index);
  return s ? s->TypeOfSport : 0;
}

// ---- The shared steps ------------------------------------------------------------

bool CalculatorBase::Calculate(SplitDataSet& ds, times::TimeStore& store, gen::PartID pid,
                               Decimal startTime, Decimal finishTimeLimit, int64_t limitMode,
                               gen::GetValueEnv* env) const {
  bool changed = prepare(ds, store, pid, env);
  changed = calcSplitTimes(ds, store, pid, startTime, finishTimeLimit, limitMode, env, changed);
  calculateSplitSectors(ds, store);
  return calculateLegs(ds, store, changed);
}

bool CalculatorBase::prepare(SplitDataSet& ds, times::TimeStore& store, gen::PartID pid,
                             gen::GetValueEnv* env) const {
  bool changed = false;
  if (ds.Splits.size() != splits_.size() || ds.Legs.size() != legs_.size()) {
    FreeSlots(ds, store);
    ds.Splits.assign(splits_.size(), SplitTime{});
    ds.Legs.assign(legs_.size(), LegTime{});
    changed = true;
  }
  if (ds.ContestID != contestID_) {
    ds.ContestID = contestID_;
    changed = true;
  }
  ds.LastSplitIndex = -1;
  ds.LastSplitIndexNoInternal = -1;
  if (timingMode_ == kTimingChip) {
    ds.AutoIsChipTime = true;
  } else if (timingMode_ == kTimingFilter) {
    // The filter chooses gun time; a participant it gives no value for runs
    // on chip time.
    bool chip = true;
    if (timingModeFilterField_) {
      const variant::Variant v = timingModeFilterField_->GetValue(pid, env);
      if (!v.IsEmpty()) chip = !v.toBool();
    }
    ds.AutoIsChipTime = chip;
  } else {
    ds.AutoIsChipTime = false;
  }
  return changed;
}

CalculatorBase::Previous CalculatorBase::storeTime(SplitDataSet& ds, times::TimeStore& store,
                                                   size_t i, Decimal dt, Decimal t0,
                                                   Decimal chipStart) const {
  SplitTime& st = ds.Splits[i];
  Previous prev;
  const Decimal gun = dt - t0;
  const Decimal chip = dt - chipStart;
  store.Write([&](times::TimeStoreWriter& w) {
    if (st.TOD > 0) {
      if (auto old = w.GetItem(st.TOD, false)) {
        prev.hadTime = true;
        prev.decimal = old->DecimalTime;
      }
    }
    st.TOD =
        w.UpdateItem(st.TOD, times::Time(dt, times::RoundTime(dt, timeRounding_), dayTimeFormat_));
    st.Gun =
        w.UpdateItem(st.Gun, times::Time(gun, times::RoundTime(gun, timeRounding_), timeFormat_));
    st.Chip = w.UpdateItem(st.Chip,
                           times::Time(chip, times::RoundTime(chip, timeRounding_), timeFormat_));
  });
  return prev;
}

bool CalculatorBase::freeSplit(SplitDataSet& ds, times::TimeStore& store, size_t i) {
  SplitTime& st = ds.Splits[i];
  const bool had = st.TOD > 0;
  if (st.TOD > 0 || st.Gun > 0 || st.Chip > 0 || st.Sector > 0) {
    store.Write([&](times::TimeStoreWriter& w) {
      st.TOD = w.RemoveItem(st.TOD);
      st.Gun = w.RemoveItem(st.Gun);
      st.Chip = w.RemoveItem(st.Chip);
      st.Sector = w.RemoveItem(st.Sector);
    });
  }
  return had;
}

std::optional<Decimal> CalculatorBase::tod(const SplitDataSet& ds, times::TimeStore& store,
                                           size_t i) {
  const int32_t slot = ds.Splits[i].TOD;
  if (slot <= 0) return std::nullopt;
  auto t = store.GetItem(slot, false);
  if (!t) return std::nullopt;
  return t->DecimalTime;
}

// Interpolation. Factors are integers scaled by kFactorScale (1 = as fast as
// possible); all arithmetic is on raw decimals with truncating divisions.
//
// Gaps between timed splits (anchors) get times spread by the fastest
// possible sector times between the anchors; splits before the first anchor
// are placed back from it. The first version counts only detected times as
// anchors and gives interpolated times only to splits with a distance.
void CalculatorBase::interpolate(SplitDataSet& ds, times::TimeStore& store, Decimal t0,
                                 Decimal chipStart, const std::vector<Decimal>& eprt,
                                 bool firstVersion) const {
  const size_t n = splits_.size();
  auto E = [&](size_t k) { return k < eprt.size() ? eprt[k].raw : int64_t{0}; };
  auto isAnchor = [&](size_t k) {
    if (ds.Splits[k].TOD <= 0) return false;
    return !firstVersion || !ds.Splits[k].IsPredicted;
  };
  auto put = [&](size_t k, int64_t running) {
    storeTime(ds, store, k, Decimal(running), t0, chipStart);
    ds.Splits[k].IsPredicted = true;
    ds.Splits[k].IsFromBackup = false;
  };

  int64_t last = -1;
  int64_t factor = 0;
  bool startNeeded = false;
  for (size_t j = 0; j < n; ++j) {
    const auto sj = static_cast<int64_t>(j);
    if (isAnchor(j)) {
      const std::optional<Decimal> tj = tod(ds, store, j);
      if (last < sj - 1 && E(j) > 0 && tj) {
        int64_t running = 0;
        if (last == -1) {
          factor = factorOf(tj->raw - t0.raw, E(j));
          running = t0.raw;
        } else {
          const std::optional<Decimal> tl = tod(ds, store, static_cast<size_t>(last));
          running = tl ? tl->raw : t0.raw;
          const int64_t de = E(j) - E(static_cast<size_t>(last));
          if (de > 0) factor = factorOf(tj->raw - running, de);
        }
        for (auto k = static_cast<size_t>(last + 1); k < j; ++k) {
          running += scaled(factor, k == 0 ? E(0) : E(k) - E(k - 1));
          if (firstVersion && splits_[k].Distance.raw <= 0) continue;
          put(k, running);
        }
      }
      last = sj;
    } else if (last == -1 && !startNeeded) {
      if (splits_[j].Distance.raw > 0 || IsStart(splits_[j].TypeOfSport)) startNeeded = true;
    }
  }
  if (!startNeeded) return;

  size_t j = 0;
  while (j < n && ds.Splits[j].TOD <= 0) ++j;
  if (j == n) return;
  const std::optional<Decimal> tj = tod(ds, store, j);
  if (!tj) return;
  int64_t f = E(j) < 1 ? 10 * kFactorScale : factorOf(tj->raw - t0.raw, E(j));
  if (j + 1 < n && ds.Splits[j + 1].TOD > 0) {
    const int64_t de = E(j + 1) - E(j);
    if (de >= 1) {
      if (auto tn = tod(ds, store, j + 1)) f = std::min(f, factorOf(tn->raw - tj->raw, de));
    }
  }
  int64_t running = tj->raw;
  for (size_t k = j; k-- > 0;) {
    if (splits_[k].Distance.raw <= 0 && !IsStart(splits_[k].TypeOfSport)) break;
    running -= scaled(f, E(k + 1) - E(k));
    put(k, running);
  }
}

void CalculatorBase::calculateSplitSectors(SplitDataSet& ds, times::TimeStore& store) const {
  std::optional<times::Time> prevEnd = kZeroTime;
  bool prevEndPredicted = false;
  store.Write([&](times::TimeStoreWriter& w) {
    for (size_t i = 0; i < splits_.size(); ++i) {
      SplitTime& st = ds.Splits[i];
      if (splits_[i].SplitType == kSplitTypeInternal || splits_[i].TypeOfSport == kSportPreStart) {
        st.Sector = w.RemoveItem(st.Sector);
        continue;
      }
      std::optional<times::Time> c = w.GetItem(st.Chip, false);
      if (c && prevEnd) {
        st.Sector = w.UpdateItem(st.Sector,
                                 times::Time(c->DecimalTime - prevEnd->DecimalTime,
                                             c->RoundedTime - prevEnd->RoundedTime, timeFormat_));
        st.IsPredictedSector = prevEndPredicted || st.IsPredicted;
        prevEndPredicted = st.IsPredicted;
      } else {
        st.Sector = w.RemoveItem(st.Sector);
      }
      prevEnd = std::move(c);
    }
  });
}

bool CalculatorBase::calculateLegs(SplitDataSet& ds, times::TimeStore& store, bool changed) const {
  if (legs_.empty()) return changed;
  struct End {
    std::optional<times::Time> time;  // none: no time
    bool predicted = false;
  };
  store.Write([&](times::TimeStoreWriter& w) {
    auto timeOf = [&](int64_t index, int64_t alternative) -> End {
      if (index == -1) return {kZeroTime, false};
      if (index < -1 || index >= static_cast<int64_t>(ds.Splits.size())) return {};
      const SplitTime& st = ds.Splits[static_cast<size_t>(index)];
      std::optional<times::Time> t = w.GetItem(ds.AutoIsChipTime ? st.Chip : st.Gun, false);
      if (t && !st.IsPredicted) return {std::move(t), false};
      if (alternative >= 0) {
        if (alternative >= static_cast<int64_t>(ds.Splits.size())) return {};
        const SplitTime& alt = ds.Splits[static_cast<size_t>(alternative)];
        return {w.GetItem(ds.AutoIsChipTime ? alt.Chip : alt.Gun, false), alt.IsPredicted};
      }
      if (alternative == -1) return {kZeroTime, false};
      return {std::move(t), st.IsPredicted};
    };
    for (size_t i = 0; i < legs_.size(); ++i) {
      const LegCalc& l = legs_[i];
      LegTime& lt = ds.Legs[i];
      const End begin = timeOf(l.SplitFromIndex, l.SplitFromIndex2);
      const End end = timeOf(l.SplitToIndex, l.SplitToIndex2);
      if (begin.time && end.time) {
        const Decimal value = end.time->DecimalTime - begin.time->DecimalTime;
        const Decimal rounded = end.time->RoundedTime - begin.time->RoundedTime;
        if (lt.Sector <= 0) {
          changed = true;
        } else {
          auto old = w.GetItem(lt.Sector, false);
          if (!old || old->DecimalTime != value) changed = true;
        }
        lt.Sector = w.UpdateItem(lt.Sector, times::Time(value, rounded, timeFormat_));
        lt.IsPredicted = begin.predicted || end.predicted;
      } else {
        lt.IsPredicted = false;
        lt.Sector = w.RemoveItem(lt.Sector);
      }
    }
  });
  return changed;
}

}  // namespace omnix::splits::dataset
