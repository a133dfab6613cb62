#include "omnixserver/pkg/events/engine/splits/calculatorv2/calculator.h"

#include <algorithm>
#include <utility>

#include "omnixserver/pkg/events/engine/times/time_record.h"

namespace omnix::splits::calculatorv2 {

using dataset::SplitCalc;
using decimal::Decimal;

namespace {

// Splits up to which each depth of alternatives applies.
constexpr size_t kDepth3UpTo = 50;
constexpr size_t kDepth2UpTo = 250;

const Decimal kTolerance(dataset::kBackupTolerance);
const Decimal kRepeat(dataset::kRepeatWindow);
const Decimal kOneUnit(1);

// What a detection does at a split that already has a time.
enum class Decision {
  kNext,           // try the next split
  kIgnore,         // it only confirms the backup timing point
  kTake,           // it replaces the time
  kTakeClearMain,  // it replaces the time, and the main timing point's part is void
};

Decision decide(int64_t typeOfSport, bool existingFromBackup, bool detectionIsMain, Decimal t,
                Decimal T, Decimal backupOffset) {
  if (typeOfSport == dataset::kSportStartLatest) {
    if (existingFromBackup) {
      if (!detectionIsMain) return Decision::kTake;
      return t > T - kTolerance ? Decision::kTake : Decision::kNext;
    }
    if (detectionIsMain) return Decision::kTake;
    return t + backupOffset <= T + kTolerance ? Decision::kIgnore : Decision::kTakeClearMain;
  }
  if (typeOfSport == dataset::kSportRepeated) {
    if (existingFromBackup) {
      if (detectionIsMain) return t < T + kTolerance ? Decision::kTake : Decision::kNext;
      return t < T + kRepeat ? Decision::kTake : Decision::kNext;
    }
    if (!detectionIsMain) return t < T + kTolerance ? Decision::kIgnore : Decision::kNext;
    return t < T + kRepeat ? Decision::kTake : Decision::kNext;
  }
  if (existingFromBackup) {
    if (detectionIsMain) return t < T + kTolerance ? Decision::kTake : Decision::kNext;
    return Decision::kNext;
  }
  if (!detectionIsMain) return t < T + kTolerance ? Decision::kIgnore : Decision::kNext;
  return Decision::kNext;
}

void take(MatchResult& r, const SplitCalc& sp, bool isMain, Decimal t, dataset::TimeSource src) {
  if (isMain) {
    r.Time = t;
    r.MainSource = src;
    r.IsFromBackup = false;
  } else {
    r.Time = t + sp.BackupOffset;
    r.BackupSource = src;
    r.IsFromBackup = true;
  }
}

}  // namespace

int Calculator::AlternativeDepth(size_t n) {
  if (n <= kDepth3UpTo) return 3;
  if (n <= kDepth2UpTo) return 2;
  return 1;
}

// The window of split i. The upper bound is the no-time value when open;
// "ceil" keeps a lower bound after the last matched detection L.
void Calculator::setMinMax(MatchResults& res, size_t i, Decimal t0, Decimal L) const {
  const SplitCalc& sp = splits_[i];
  MatchResult& r = res[i];
  const bool open = sp.TimeMax.raw == 0;
  auto ceil = [&](Decimal a) { return std::max(a, L + kOneUnit); };
  const MatchResult* p = i > 0 ? &res[i - 1] : nullptr;
  switch (sp.TimeMode) {
    case -2:
      if (p == nullptr || splits_[i - 1].TypeOfSport == dataset::kSportPreStart) {
        r.MinTime = t0 + sp.TimeMin;
        r.MaxTime = open ? times::kNoTime : t0 + sp.TimeMax;
        r.EarliestPossibleRT = sp.TimeMin;
      } else if (p->Confirmed) {
        r.MinTime = p->Time + sp.TimeMin;
        r.MaxTime = open ? times::kNoTime : p->Time + sp.TimeMax;
        r.EarliestPossibleRT = p->EarliestPossibleRT + sp.TimeMin;
      } else {
        r.MinTime = p->MinTime + sp.TimeMin;
        r.MaxTime = open || p->MaxTime == times::kNoTime ? times::kNoTime : p->MaxTime + sp.TimeMax;
        r.EarliestPossibleRT = p->EarliestPossibleRT + sp.TimeMin;
      }
      break;
    case -1:
      r.MinTime = ceil(sp.TimeMin);
      r.MaxTime = open ? times::kNoTime : sp.TimeMax;
      r.EarliestPossibleRT =
          p ? std::max(sp.TimeMin - t0, p->EarliestPossibleRT + kOneUnit) : sp.TimeMin - t0;
      break;
    case 1: {
      const MatchResult& ref = res[static_cast<size_t>(sp.TimeModeRefIndex)];
      if (ref.Confirmed) {
        r.MinTime = ceil(ref.Time + sp.TimeMin);
        r.MaxTime = open ? times::kNoTime : ref.Time + sp.TimeMax;
      } else {
        r.MinTime = ceil(ref.MinTime + sp.TimeMin);
        r.MaxTime =
            open || ref.MaxTime == times::kNoTime ? times::kNoTime : ref.MaxTime + sp.TimeMax;
      }
      const Decimal e = sp.TimeMin + ref.EarliestPossibleRT;
      r.EarliestPossibleRT = p ? std::max(e, p->EarliestPossibleRT + kOneUnit) : e;
      break;
    }
    default:
      r.MinTime = ceil(t0 + sp.TimeMin);
      r.MaxTime = open ? times::kNoTime : t0 + sp.TimeMax;
      r.EarliestPossibleRT =
          p ? std::max(sp.TimeMin, p->EarliestPossibleRT + kOneUnit) : sp.TimeMin;
      break;
  }
  if (r.EarliestPossibleRT.raw < 0) r.EarliestPossibleRT = Decimal();
}

// The recursive search of the assignment, run on an explicit stack. A frame
// stands for one call match(results, detections from pos, first split s,
// last time L, depth):
//   - a detection that fits no split is dropped and the frame goes on with
//     the next one (the call's tail call);
//   - a detection that fits split i is applied, and a child frame matches the
//     following detections from split i with L = its time (stage 1);
//   - when the detection skipped a split and depth is left, a second child
//     matches, on a copy of the results before split i, the detections after
//     this one and the following ones of the same timing point (stage 2); the
//     better of the two assignments stays.
int Calculator::match(MatchResults& results, const std::vector<rawdata::MemRawDataWithStore>& dets,
                      Decimal t0, int depth) const {
  struct Frame {
    MatchResults* res;               // the list this call works on
    size_t pos;                      // first detection
    size_t s;                        // first split
    Decimal L;                       // last time of day matched
    int depth;                       // alternatives left
    int stage = 0;                   // 0 searching, 1 after the main child, 2 after the alternative
    size_t i = 0;                    // the split the detection at pos was put to
    int inc = 0;                     // 1 when that detection confirmed split i
    bool sConfirmedOnEntry = false;  // split s had a time before the detection
    int n = 0;                       // the main assignment's count
    std::unique_ptr<MatchResults> alt;  // the alternative's results
  };
  const size_t nSplits = splits_.size();
  std::vector<Frame> stack;
  stack.push_back(Frame{&results, 0, 0, Decimal(), depth, 0, 0, 0, false, 0, nullptr});
  int ret = 0;  // the answer of the frame that ended last
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.stage == 0) {
      bool fitted = false;
      for (; f.pos < dets.size() && f.s < nSplits; ++f.pos) {
        MatchResults& res = *f.res;
        const rawdata::MemRawDataWithStore& d = dets[f.pos];
        const Decimal t = d.RD.Time;
        const dataset::TimeSource src =
            d.RD.IsManual ? dataset::kSourceManual : dataset::kSourceDetection;
        f.sConfirmedOnEntry = res[f.s].Confirmed;
        for (size_t i = f.s; i < nSplits && !fitted; ++i) {
          MatchResult& r = res[i];
          const SplitCalc& sp = splits_[i];
          if (!r.Confirmed) setMinMax(res, i, t0, f.L);
          const bool isMain = d.RDStore != nullptr && d.RDStore == sp.RDSMain;
          const bool isBackup = !isMain && d.RDStore != nullptr && d.RDStore == sp.RDSBackup;
          if (!isMain && !isBackup) continue;
          if (t < r.MinTime || t > r.MaxTime) continue;
          if (!r.Confirmed) {
            r.Confirmed = true;
            take(r, sp, isMain, t, src);
            f.i = i;
            f.inc = 1;
            fitted = true;
            break;
          }
          switch (decide(sp.TypeOfSport, r.IsFromBackup, isMain, t, r.Time, sp.BackupOffset)) {
            case Decision::kNext:
              continue;
            case Decision::kIgnore:
              r.BackupSource = src;
              break;
            case Decision::kTake:
              take(r, sp, isMain, t, src);
              break;
            case Decision::kTakeClearMain:
              take(r, sp, isMain, t, src);
              r.MainSource = dataset::kSourceNone;
              break;
          }
          f.i = i;
          f.inc = 0;
          fitted = true;
        }
        if (fitted) break;
      }
      if (!fitted) {
        ret = 0;
        stack.pop_back();
        continue;
      }
      f.stage = 1;
      Frame child{f.res, f.pos + 1, f.i, dets[f.pos].RD.Time, f.depth, 0, 0, 0, false, 0, nullptr};
      stack.push_back(std::move(child));  // f is no longer valid
      continue;
    }
    if (f.stage == 1) {
      f.n = ret + f.inc;
      const bool skipped = f.sConfirmedOnEntry ? f.i >= f.s + 2 : f.i >= f.s + 1;
      size_t k = dets.size();
      if (f.depth > 0 && skipped) {
        for (size_t q = f.pos + 1; q < dets.size(); ++q) {
          if (dets[q].RDStore != dets[f.pos].RDStore) {
            k = q;
            break;
          }
        }
      }
      if (k == dets.size()) {
        ret = f.n;
        stack.pop_back();
        continue;
      }
      f.alt = std::make_unique<MatchResults>(nSplits);
      std::copy(f.res->begin(), f.res->begin() + static_cast<std::ptrdiff_t>(f.i), f.alt->begin());
      f.stage = 2;
      Frame child{f.alt.get(), k, f.s, f.L, f.depth - 1, 0, 0, 0, false, 0, nullptr};
      stack.push_back(std::move(child));  // f is no longer valid
      continue;
    }
    // Stage 2: ret is the alternative's count.
    if (ret > f.n) {
      *f.res = std::move(*f.alt);
    } else {
      ret = f.n;
    }
    stack.pop_back();
  }
  return ret;
}

MatchResults Calculator::Match(const std::vector<rawdata::MemRawDataWithStore>& dets,
                               Decimal t0) const {
  MatchResults res(splits_.size());
  match(res, dets, t0, AlternativeDepth(splits_.size()));
  return res;
}

bool Calculator::storeCounted(dataset::SplitDataSet& ds, times::TimeStore& store, size_t i,
                              Decimal dt, Decimal t0, Decimal chipStart) const {
  const bool wasPredicted = ds.Splits[i].IsPredicted;
  const Previous prev = storeTime(ds, store, i, dt, t0, chipStart);
  return !prev.hadTime || wasPredicted || prev.decimal != dt;
}

bool Calculator::calcSplitTimes(dataset::SplitDataSet& ds, times::TimeStore& store, gen::PartID pid,
                                Decimal t0, Decimal ftl, int64_t mode, gen::GetValueEnv* env,
                                bool changed) const {
  const size_t n = splits_.size();
  if (n == 0) return changed;
  std::vector<rawdata::MemRawDataWithStore> dets;
  if (rawData_ != nullptr) dets = rawData_->GetSortedEntries(pid, ftl, mode, env);
  MatchResults res(n);
  match(res, dets, t0, AlternativeDepth(n));

  Decimal chipStart = t0;
  for (size_t i = 0; i < n; ++i) {
    dataset::SplitTime& st = ds.Splits[i];
    const MatchResult& r = res[i];
    if (!r.Confirmed) {
      st.MainSource = dataset::kSourceNone;
      st.BackupSource = dataset::kSourceNone;
      continue;
    }
    Decimal dt = r.Time;
    if (dataset::IsStart(splits_[i].TypeOfSport)) {
      // A start before the gun counts from the gun.
      dt = std::max(dt, t0);
      chipStart = dt;
    }
    if (storeCounted(ds, store, i, dt, t0, chipStart)) changed = true;
    if (splits_[i].SplitType != dataset::kSplitTypeInternal) {
      ds.LastSplitIndexNoInternal = static_cast<int64_t>(i);
    }
    ds.LastSplitIndex = static_cast<int64_t>(i);
    st.IsFromBackup = r.IsFromBackup;
    st.MainSource = r.MainSource;
    st.BackupSource = r.BackupSource;
    st.IsPredicted = false;
  }
  if (!res.back().Confirmed) changed = predict(ds, store, res, t0, chipStart, changed);

  bool interpolationNeeded = false;
  for (size_t i = 0; i < n; ++i) {
    if (res[i].Confirmed) continue;
    if (freeSplit(ds, store, i)) changed = true;
    interpolationNeeded = true;
  }
  if (interpolationNeeded) {
    std::vector<Decimal> eprt(n);
    for (size_t i = 0; i < n; ++i) eprt[i] = res[i].EarliestPossibleRT;
    interpolate(ds, store, t0, chipStart, eprt, false);
  }
  return changed;
}

std::shared_ptr<dataset::Calculator> NewSplitsCalculator(const dataset::Params& p) {
  return std::make_shared<Calculator>(p);
}

}  // namespace omnix::splits::calculatorv2
