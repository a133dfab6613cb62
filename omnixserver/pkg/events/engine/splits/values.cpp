// The read operations of the splits entity: split and leg values per
// participant, start and finish times, and the split of a detection. Every
// one runs with the entity calculated, under its guard's shared lock.

#include <algorithm>

#include "lib/helpers/unicode.h"
#include "omnixserver/pkg/events/engine/splits/splits.h"

namespace omnix::engine {

namespace ds = splits::dataset;
using decimal::Decimal;

Splits::Address Splits::identifySplit(const gen::PartIDList& pids, std::string_view name,
                                      int64_t prevNext, gen::GetValueEnv* env) {
  Address a;
  const size_t n = pids.size();
  std::vector<int64_t> contests(n, 0);
  for (size_t i = 0; i < n; ++i) {
    if (const ds::SplitDataSet* d = dataSet(pids[i])) contests[i] = d->ContestID;
  }
  a.calcs = getCalculators(contests, env);
  a.index.assign(n, -1);
  a.isLeg.assign(n, false);
  if (name == kLastSplit) {
    for (size_t i = 0; i < n; ++i) {
      if (const ds::SplitDataSet* d = dataSet(pids[i])) a.index[i] = d->LastSplitIndexNoInternal;
    }
  } else {
    const std::string upper = helpers::ToUpper(name);
    for (size_t i = 0; i < n; ++i) {
      const ds::Calculator::ColIndex c = a.calcs[i]->GetColIndex(upper);
      a.index[i] = c.index;
      a.isLeg[i] = c.isLeg;
    }
  }
  if (prevNext == 0) return a;
  for (size_t i = 0; i < n; ++i) {
    int64_t& idx = a.index[i];
    if (idx < 0) continue;
    const ds::Calculator& calc = *a.calcs[i];
    const bool leg = a.isLeg[i];
    // Internal splits are passed over: a step that lands on one does not count.
    if (prevNext < 0) {
      for (int64_t steps = -prevNext; steps > 0;) {
        --idx;
        if (!leg && idx >= 0 && calc.GetSplitTypeByIndex(idx) == ds::kSplitTypeInternal) continue;
        --steps;
      }
    } else {
      const int64_t len = calc.SplitsLen();
      for (int64_t steps = prevNext; steps > 0;) {
        ++idx;
        if (!leg && idx < len && calc.GetSplitTypeByIndex(idx) == ds::kSplitTypeInternal) continue;
        --steps;
      }
    }
  }
  return a;
}

template <class List, class Fn>
List Splits::definitionValues(const gen::PartIDList& pids, std::string_view name, int64_t prevNext,
                              gen::GetValueEnv* env, Fn&& fn) {
  List out(pids.size());
  calculate(env, [&] {
    const Address a = identifySplit(pids, name, prevNext, env);
    for (size_t i = 0; i < pids.size(); ++i) out[i] = fn(*a.calcs[i], a.isLeg[i], a.index[i]);
  });
  return out;
}

variant::RList Splits::GetValueMultiName(const gen::PartIDList& pids, std::string_view name,
                                         int64_t prevNext, gen::GetValueEnv* env) {
  return definitionValues<variant::StringList>(
      pids, name, prevNext, env,
      [](const ds::Calculator& c, bool leg, int64_t i) { return c.GetNameByIndex(leg, i); });
}

variant::RList Splits::GetValueMultiLabel(const gen::PartIDList& pids, std::string_view name,
                                          int64_t prevNext, gen::GetValueEnv* env) {
  return definitionValues<variant::StringList>(
      pids, name, prevNext, env,
      [](const ds::Calculator& c, bool leg, int64_t i) { return c.GetLabelByIndex(leg, i); });
}

variant::IntList Splits::GetValueMultiSpeedPaceUnit(const gen::PartIDList& pids,
                                                    std::string_view name, int64_t prevNext,
                                                    gen::GetValueEnv* env) {
  return definitionValues<variant::IntList>(
      pids, name, prevNext, env,
      [](const ds::Calculator& c, bool leg, int64_t i) { return c.GetSpeedOrPaceUnit(leg, i); });
}

variant::RList Splits::GetValueMultiID(const gen::PartIDList& pids, std::string_view name,
                                       int64_t prevNext, gen::GetValueEnv* env) {
  return definitionValues<variant::IntList>(
      pids, name, prevNext, env,
      [](const ds::Calculator& c, bool leg, int64_t i) { return c.GetIDByIndex(leg, i); });
}

variant::RList Splits::GetValueMultiOrderPos(const gen::PartIDList& pids, std::string_view name,
                                             int64_t prevNext, gen::GetValueEnv* env) {
  return definitionValues<variant::IntList>(
      pids, name, prevNext, env,
      [](const ds::Calculator& c, bool leg, int64_t i) { return c.GetOrderPosByIndex(leg, i); });
}

variant::RList Splits::GetValueMultiColor(const gen::PartIDList& pids, std::string_view name,
                                          int64_t prevNext, gen::GetValueEnv* env) {
  return definitionValues<variant::StringList>(
      pids, name, prevNext, env,
      [](const ds::Calculator& c, bool leg, int64_t i) { return c.GetColorByIndex(leg, i); });
}

variant::RList Splits::GetValueMultiBackupOffset(const gen::PartIDList& pids, std::string_view name,
                                                 int64_t prevNext, gen::GetValueEnv* env) {
  return definitionValues<variant::DecimalList>(
      pids, name, prevNext, env, [](const ds::Calculator& c, bool leg, int64_t i) {
        return leg ? Decimal() : c.GetSplitBackupOffsetByIndex(i);
      });
}

variant::DecimalList Splits::GetValueMultiDistance(const gen::PartIDList& pids,
                                                   std::string_view name, int64_t prevNext,
                                                   gen::GetValueEnv* env) {
  return definitionValues<variant::DecimalList>(
      pids, name, prevNext, env,
      [](const ds::Calculator& c, bool leg, int64_t i) { return c.GetDistanceByIndex(leg, i); });
}

variant::RList Splits::GetValueMultiDistanceUnit(const gen::PartIDList& pids, std::string_view name,
                                                 int64_t prevNext, gen::GetValueEnv* env) {
  return definitionValues<variant::StringList>(pids, name, prevNext, env,
                                               [](const ds::Calculator& c, bool leg, int64_t i) {
                                                 return c.GetDistanceUnitByIndex(leg, i);
                                               });
}

variant::DecimalList Splits::GetValueMultiDistanceSector(const gen::PartIDList& pids,
                                                         std::string_view name, int64_t prevNext,
                                                         gen::GetValueEnv* env) {
  return definitionValues<variant::DecimalList>(
      pids, name, prevNext, env, [](const ds::Calculator& c, bool leg, int64_t i) {
        return leg ? Decimal() : c.GetSplitSectorDistanceByIndex(i);
      });
}

variant::RList Splits::GetValueMultiSplitCount(const gen::PartIDList& pids, std::string_view name,
                                               int64_t prevNext, gen::GetValueEnv* env) {
  variant::IntList out(pids.size());
  calculate(env, [&] {
    const Address a = identifySplit(pids, name, prevNext, env);
    store_.Read([&](const times::TimeStoreReader& r) {
      for (size_t i = 0; i < pids.size(); ++i) {
        const ds::SplitDataSet* d = dataSet(pids[i]);
        if (!d || a.isLeg[i] || a.index[i] < 0) continue;
        const auto last =
            std::min(static_cast<size_t>(a.index[i]), d->Splits.empty() ? 0 : d->Splits.size() - 1);
        int64_t count = 0;
        for (size_t k = 0; k <= last && k < d->Splits.size(); ++k) {
          const ds::SplitTime& st = d->Splits[k];
          if (!st.IsPredicted && st.TOD > 0 && r.GetItem(st.TOD, false)) ++count;
        }
        out[i] = count;
      }
    });
  });
  return out;
}

variant::RList Splits::GetValueMultiTimeSet(const gen::PartIDList& pids, std::string_view name,
                                            int64_t prevNext, bool predicted,
                                            gen::GetValueEnv* env) {
  variant::BoolList out(pids.size());
  calculate(env, [&] {
    const Address a = identifySplit(pids, name, prevNext, env);
    for (size_t i = 0; i < pids.size(); ++i) {
      const ds::SplitDataSet* d = dataSet(pids[i]);
      const int64_t idx = a.index[i];
      if (!d || idx < 0) continue;
      const auto k = static_cast<size_t>(idx);
      if (a.isLeg[i]) {
        if (k < d->Legs.size() && (predicted || !d->Legs[k].IsPredicted)) {
          out[i] = d->Legs[k].Sector > 0;
        }
      } else if (k < d->Splits.size() && (predicted || !d->Splits[k].IsPredicted)) {
        out[i] = d->Splits[k].TOD > 0;
      }
    }
  });
  return out;
}

variant::RList Splits::GetValueMultiFromBackup(const gen::PartIDList& pids, std::string_view name,
                                               int64_t prevNext, gen::GetValueEnv* env) {
  variant::BoolList out(pids.size());
  calculate(env, [&] {
    const Address a = identifySplit(pids, name, prevNext, env);
    for (size_t i = 0; i < pids.size(); ++i) {
      const ds::SplitDataSet* d = dataSet(pids[i]);
      const int64_t idx = a.index[i];
      if (!d || idx < 0 || a.isLeg[i]) continue;
      if (static_cast<size_t>(idx) < d->Splits.size()) {
        out[i] = d->Splits[static_cast<size_t>(idx)].IsFromBackup;
      }
    }
  });
  return out;
}

std::vector<int32_t> Splits::getStoreIDs(const gen::PartIDList& pids, const Address& a,
                                         int64_t splitTimeType, bool predicted) const {
  std::vector<int32_t> slots(pids.size(), 0);
  for (size_t i = 0; i < pids.size(); ++i) {
    const ds::SplitDataSet* d = dataSet(pids[i]);
    const int64_t idx = a.index[i];
    if (!d || idx < 0) continue;
    const auto k = static_cast<size_t>(idx);
    if (a.isLeg[i]) {
      if (k < d->Legs.size() && (predicted || !d->Legs[k].IsPredicted)) {
        slots[i] = d->Legs[k].Sector;
      }
      continue;
    }
    if (k >= d->Splits.size()) continue;
    const ds::SplitTime& st = d->Splits[k];
    if (!predicted && st.IsPredicted) continue;
    switch (splitTimeType) {
      case kSplitTimeGun:
        slots[i] = st.Gun;
        break;
      case kSplitTimeChip:
        slots[i] = st.Chip;
        break;
      case kSplitTimeTOD:
        slots[i] = st.TOD;
        break;
      case kSplitTimeAuto:
        slots[i] = d->AutoIsChipTime ? st.Chip : st.Gun;
        break;
      case kSplitTimeSector:
        if (predicted || !st.IsPredictedSector) slots[i] = st.Sector;
        break;
      default:
        break;
    }
  }
  return slots;
}

template <class Fn>
variant::VariantList Splits::timeValues(const gen::PartIDList& pids, std::string_view name,
                                        int64_t prevNext, int64_t splitTimeType, bool predicted,
                                        bool format, gen::GetValueEnv* env, Fn&& fn) {
  variant::VariantList out(pids.size());
  calculate(env, [&] {
    const Address a = identifySplit(pids, name, prevNext, env);
    const std::vector<int32_t> slots = getStoreIDs(pids, a, splitTimeType, predicted);
    store_.Read([&](const times::TimeStoreReader& r) {
      for (size_t i = 0; i < pids.size(); ++i) {
        if (slots[i] <= 0) continue;
        if (auto t = r.GetItem(slots[i], format)) out[i] = fn(*t);
      }
    });
  });
  return out;
}

variant::RList Splits::GetValueMultiTimeText(const gen::PartIDList& pids, std::string_view name,
                                             int64_t prevNext, int64_t splitTimeType,
                                             bool predicted, gen::GetValueEnv* env) {
  return timeValues(pids, name, prevNext, splitTimeType, predicted, true, env,
                    [](const times::Time& t) { return variant::RString(t.TimeText); });
}

variant::RList Splits::GetValueMultiTimeDecimal(const gen::PartIDList& pids, std::string_view name,
                                                int64_t prevNext, int64_t splitTimeType,
                                                bool predicted, gen::GetValueEnv* env) {
  return timeValues(pids, name, prevNext, splitTimeType, predicted, false, env,
                    [](const times::Time& t) { return variant::RDecimal(t.DecimalTime); });
}

variant::RList Splits::GetValueMultiTimeRounded(const gen::PartIDList& pids, std::string_view name,
                                                int64_t prevNext, int64_t splitTimeType,
                                                bool predicted, gen::GetValueEnv* env) {
  return timeValues(pids, name, prevNext, splitTimeType, predicted, false, env,
                    [](const times::Time& t) { return variant::RDecimal(t.RoundedTime); });
}

// ---- Start, finish and the split of a detection -------------------------------------

calculator::TimeList Splits::splitTimesAt(const gen::PartIDList& pids, bool first,
                                          gen::GetValueEnv* env) {
  calculator::TimeList out(pids.size());
  calculate(env, [&] {
    std::vector<int64_t> contests(pids.size(), 0);
    for (size_t i = 0; i < pids.size(); ++i) {
      if (const ds::SplitDataSet* d = dataSet(pids[i])) contests[i] = d->ContestID;
    }
    std::vector<SplitCalculatorPtr> calcs;
    if (first) calcs = getCalculators(contests, env);
    store_.Read([&](const times::TimeStoreReader& r) {
      for (size_t i = 0; i < pids.size(); ++i) {
        const ds::SplitDataSet* d = dataSet(pids[i]);
        if (!d || d->Splits.empty()) continue;
        const int64_t idx = first ? calcs[i]->GetFirstSplitIndexNonStartCheck()
                                  : static_cast<int64_t>(d->Splits.size()) - 1;
        if (idx < 0 || static_cast<size_t>(idx) >= d->Splits.size()) continue;
        const ds::SplitTime& st = d->Splits[static_cast<size_t>(idx)];
        if (st.IsPredicted) continue;
        out[i] = r.GetItem(d->AutoIsChipTime ? st.Chip : st.Gun, false);
      }
    });
  });
  return out;
}

calculator::TimeList Splits::GetFirstSplitTimes(const gen::PartIDList& pids,
                                                gen::GetValueEnv* env) {
  return splitTimesAt(pids, true, env);
}

calculator::TimeList Splits::GetLastSplitTimes(const gen::PartIDList& pids, gen::GetValueEnv* env) {
  return splitTimesAt(pids, false, env);
}

std::optional<times::Time> Splits::GetFirstSplitTime(gen::PartID pid, gen::GetValueEnv* env) {
  return splitTimesAt(gen::PartIDList{pid}, true, env)[0];
}

std::optional<times::Time> Splits::GetLastSplitTime(gen::PartID pid, gen::GetValueEnv* env) {
  return splitTimesAt(gen::PartIDList{pid}, false, env)[0];
}

std::string Splits::GetSplitNameByRawDataTime(gen::PartID pid, Decimal time) {
  std::string out;
  calculate(nullptr, [&] {
    const ds::SplitDataSet* d = dataSet(pid);
    if (!d) return;
    SplitCalculatorPtr calc = getCalculators({d->ContestID}, nullptr)[0];
    for (int64_t i = 0; i <= d->LastSplitIndex && i < static_cast<int64_t>(d->Splits.size()); ++i) {
      const ds::SplitTime& st = d->Splits[static_cast<size_t>(i)];
      if (st.TOD <= 0 || st.IsPredicted) continue;
      std::optional<times::Time> t = store_.GetItem(st.TOD, false);
      if (!t) continue;
      const Decimal detected = st.IsFromBackup ? time + calc->GetSplitBackupOffsetByIndex(i) : time;
      if (detected == t->DecimalTime) {
        out = calc->GetNameByIndex(false, i);
        return;
      }
    }
  });
  return out;
}

}  // namespace omnix::engine
