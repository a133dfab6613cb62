#include "omnixserver/pkg/events/engine/splits/calculatorv1/calculator.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "omnixserver/pkg/events/engine/rawdata/rawdatastore/raw_data_store.h"
#include "omnixserver/pkg/events/engine/times/time_record.h"

namespace omnix::splits::calculatorv1 {

using dataset::SplitCalc;
using decimal::Decimal;

namespace {

const Decimal kTolerance(dataset::kBackupTolerance);
const Decimal kRepeat(dataset::kRepeatWindow);
const Decimal kOneUnit(1);

Decimal fromFloat(double v) { return Decimal(static_cast<int64_t>(std::nearbyint(v * 10000))); }

// x × diff ÷ e, decimal while x is small, floating point above.
Decimal ratioTerm(Decimal x, Decimal diff, Decimal e) {
  if (x.raw <= dataset::kDecimalArithmeticLimit) return x.Mult(diff).DivDecimal(e);
  return fromFloat(x.ToFloat64() * diff.ToFloat64() / e.ToFloat64());
}

dataset::TimeSource sourceOf(const rawdatastore::FoundRead& r) {
  if (!r.found) return dataset::kSourceNone;
  return r.read.IsManual ? dataset::kSourceManual : dataset::kSourceDetection;
}

}  // namespace

bool Calculator::calcSplitTimes(dataset::SplitDataSet& ds, times::TimeStore& store, gen::PartID pid,
                                Decimal t0, Decimal ftl, int64_t mode, gen::GetValueEnv*,
                                bool changed) const {
  const size_t n = splits_.size();
  if (n == 0) return changed;

  // The working state of the pass (the iterator of the first version).
  Decimal currMin;
  Decimal currMax;
  Decimal lastExistingTOD(-1);  // raw -1: a lower bound is never below 0
  std::vector<Decimal> eprt(n);
  std::vector<Decimal> mins(n);
  std::vector<Decimal> maxs(n);
  Decimal prevTOD = t0;  // the time stored for the previous split
  bool prevExisting = false;
  Decimal lastExistingTime = t0;
  int64_t lastExistingIndex = -1;
  Decimal chipStart = t0;
  Decimal pCount;
  Decimal percentage;
  int interpolationState = 0;

  for (size_t i = 0; i < n; ++i) {
    const SplitCalc& sp = splits_[i];
    dataset::SplitTime& st = ds.Splits[i];

    // 1. The window.
    const bool open = sp.TimeMax.raw == 0;
    const Decimal L = lastExistingTOD;
    auto ceil = [&](Decimal a) { return std::max(a, L + kOneUnit); };
    const Decimal prevE = i > 0 ? eprt[i - 1] : Decimal();
    Decimal e;
    switch (sp.TimeMode) {
      case -2:
        if (i == 0 || splits_[i - 1].TypeOfSport == dataset::kSportPreStart) {
          currMin = t0 + sp.TimeMin;
          currMax = open ? times::kNoTime : t0 + sp.TimeMax;
          e = sp.TimeMin;
        } else if (ds.Splits[i - 1].TOD > 0 && prevExisting) {
          currMin = prevTOD + sp.TimeMin;
          currMax = open ? times::kNoTime : prevTOD + sp.TimeMax;
          e = prevE + sp.TimeMin;
        } else {
          currMin = currMin + sp.TimeMin;
          currMax = open || currMax == times::kNoTime ? times::kNoTime : currMax + sp.TimeMax;
          e = prevE + sp.TimeMin;
        }
        break;
      case -1:
        currMin = ceil(sp.TimeMin);
        currMax = open ? times::kNoTime : sp.TimeMax;
        e = i > 0 ? std::max(sp.TimeMin - t0, prevE + kOneUnit) : sp.TimeMin - t0;
        break;
      case 1: {
        const auto ref = static_cast<size_t>(sp.TimeModeRefIndex);
        std::optional<Decimal> refTOD;
        if (!ds.Splits[ref].IsPredicted) refTOD = tod(ds, store, ref);
        if (refTOD) {
          currMin = ceil(*refTOD + sp.TimeMin);
          currMax = open ? times::kNoTime : *refTOD + sp.TimeMax;
        } else {
          currMin = ceil(mins[ref] + sp.TimeMin);
          currMax = open || maxs[ref] == times::kNoTime ? times::kNoTime : maxs[ref] + sp.TimeMax;
        }
        e = i > 0 ? std::max(sp.TimeMin + eprt[ref], prevE + kOneUnit) : sp.TimeMin + eprt[ref];
        break;
      }
      default:
        currMin = ceil(t0 + sp.TimeMin);
        currMax = open ? times::kNoTime : t0 + sp.TimeMax;
        e = i > 0 ? std::max(sp.TimeMin, prevE + kOneUnit) : sp.TimeMin;
        break;
    }
    eprt[i] = e;  // a negative value stays negative in this version
    mins[i] = currMin;
    maxs[i] = currMax;

    // 2. The detections in the window [currMin, currMax) below the cut.
    auto read = [&](const std::shared_ptr<rawdatastore::RawDataStore>& rds, bool latest) {
      rawdatastore::FoundRead r;
      if (!rds) return r;
      if (sp.TypeOfSport == dataset::kSportRepeated) {
        r = rds->Min(pid, currMin, currMax, ftl, mode);
        if (r.found) {
          rawdatastore::FoundRead later = rds->Max(pid, currMin, r.read.Time + kRepeat, ftl, mode);
          if (later.found) r = later;
        }
        return r;
      }
      return latest ? rds->Max(pid, currMin, currMax, ftl, mode)
                    : rds->Min(pid, currMin, currMax, ftl, mode);
    };
    const rawdatastore::FoundRead main =
        read(sp.RDSMain, sp.TypeOfSport == dataset::kSportStartLatest);
    const rawdatastore::FoundRead backup = read(sp.RDSBackup, dataset::IsStart(sp.TypeOfSport));

    // 3. The choice.
    std::optional<Decimal> dt;
    bool detected = false;
    bool fromBackup = false;
    bool farApart = false;
    if (main.found && backup.found) {
      const Decimal b = backup.read.Time + sp.BackupOffset;
      const Decimal diff = main.read.Time > b ? main.read.Time - b : b - main.read.Time;
      dt = main.read.Time;
      if (diff >= kTolerance) {
        farApart = true;
        const bool takeBackup =
            dataset::IsStart(sp.TypeOfSport) ? b > main.read.Time : b < main.read.Time;
        if (takeBackup) {
          dt = b;
          fromBackup = true;
        }
      }
      detected = true;
    } else if (main.found) {
      dt = main.read.Time;
      detected = true;
    } else if (backup.found) {
      dt = backup.read.Time + sp.BackupOffset;
      fromBackup = true;
      detected = true;
    } else if (pCount.raw >= 1 && i > 0) {
      Decimal d = eprt[i] - eprt[i - 1];
      if (percentage.raw <= dataset::kDecimalArithmeticLimit) {
        dt = prevTOD + d.Mult(percentage).DivDecimal(pCount);
      } else {
        const double factor = percentage.ToFloat64() / pCount.ToFloat64();
        if (factor != 1.0) d = d.MultFloat(factor);
        dt = prevTOD + d;
      }
    }

    // 4. Performance and state.
    if (!detected) {
      if (interpolationState == 0) interpolationState = 1;
    } else {
      lastExistingTOD = *dt;
      if (dataset::IsStart(sp.TypeOfSport)) {
        dt = std::max(*dt, t0);
        chipStart = *dt;
      }
      if (sp.SplitType != dataset::kSplitTypeInternal) {
        ds.LastSplitIndexNoInternal = static_cast<int64_t>(i);
      }
      ds.LastSplitIndex = static_cast<int64_t>(i);
      const bool first = lastExistingIndex < 0;
      const auto li = static_cast<size_t>(lastExistingIndex);
      const Decimal s = first ? sp.Distance : sp.Distance - splits_[li].Distance;
      const Decimal ee = first ? eprt[i] : eprt[i] - eprt[li];
      if (ee.raw > 0) {
        const Decimal x = Decimal(sp.Distance.raw / 100).Mult(Decimal(s.raw / 100));
        percentage += ratioTerm(x, *dt - lastExistingTime, ee);
        pCount += x;
      }
      lastExistingTime = *dt;
      lastExistingIndex = static_cast<int64_t>(i);
      if (interpolationState == 1) interpolationState = 2;
    }

    // 5. Store or free.
    if (dt) {
      const bool wasPredicted = st.IsPredicted;
      const Previous prev = storeTime(ds, store, i, *dt, t0, chipStart);
      if (!prev.hadTime || wasPredicted != !detected || prev.decimal != *dt) changed = true;
      prevTOD = *dt;
      prevExisting = detected;
    } else {
      if (freeSplit(ds, store, i)) changed = true;
      prevTOD = t0;
      prevExisting = false;
    }

    // 6. Flags and sources.
    st.IsPredicted = !detected;
    st.IsFromBackup = fromBackup;
    st.MainSource = sourceOf(main);
    st.BackupSource = farApart ? dataset::kSourceNone : sourceOf(backup);
  }

  if (interpolationState == 2) interpolate(ds, store, t0, chipStart, eprt, true);
  return changed;
}

std::shared_ptr<dataset::Calculator> NewSplitsCalculator(const dataset::Params& p) {
  return std::make_shared<Calculator>(p);
}

}  // namespace omnix::splits::calculatorv1
