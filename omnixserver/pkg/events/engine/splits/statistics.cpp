// The split statistics: read rates and the earliest and latest times per
// contest and split, over a list of participants.

#include "omnixserver/pkg/events/engine/splits/statistics.h"

#include <map>

#include "omnixserver/pkg/events/engine/splits/splits.h"
#include "omnixserver/pkg/events/engine/times/time_format.h"

namespace omnix::splits {

using decimal::Decimal;

namespace {

// a / b cut toward zero, plus 1 when the next decimal digit of the quotient
// is 5 or more; 128 bits in between. b > 0.
int64_t roundedQuotient(__int128 a, __int128 b) {
  const __int128 q = a / b;
  const __int128 next = (a * 10 / b) % 10;
  return static_cast<int64_t>(next >= 5 ? q + 1 : q);
}

}  // namespace

StatTime NoTimeStat() { return {times::kNoTime, times::kNoTime, {}, {}}; }
StatTime ZeroTimeStat() { return {}; }

std::string FormatSpeedOrPace(int64_t unit, Decimal distance, Decimal time) {
  if (distance.raw <= 0 || time.raw <= 0 || time == times::kNoTime) return {};
  const __int128 d = distance.raw;
  const __int128 t = time.raw;
  int64_t value = 0;
  const char* format = "m:ss";
  const char* suffix = "";
  switch (unit) {
    case dataset::kUnitMinKm:
      value = roundedQuotient(t * 10000000, d);
      suffix = " min/km";
      break;
    case dataset::kUnitMinMile:
      value = roundedQuotient((t * 160934 / 100) * 10000, d);
      suffix = " min/mile";
      break;
    case dataset::kUnitMin100m:
      value = roundedQuotient(t * 1000000, d);
      suffix = " min/100m";
      break;
    case dataset::kUnitKmh:
      value = roundedQuotient((d * 36 / 10) * 10000, t);
      format = "s.k";
      suffix = " km/h";
      break;
    case dataset::kUnitMph:
      value = roundedQuotient((d * 223694 / 100000) * 10000, t);
      format = "s.k";
      suffix = " mph";
      break;
    case dataset::kUnitMs:
      value = roundedQuotient(d * 10000, t);
      format = "s.k";
      suffix = " m/s";
      break;
    default:
      return {};
  }
  return times::FormatTime(Decimal(value), format) + suffix;
}

}  // namespace omnix::splits

namespace omnix::engine {

namespace ds = splits::dataset;

namespace {

// Keeps the earlier participant's time on equal values.
void consider(splits::MinMax& mm, const std::optional<times::Time>& t) {
  if (!t) return;
  if (t->DecimalTime < mm.MinTime.DecimalTime) mm.MinTime = splits::StatTime::From(*t);
  if (t->DecimalTime > mm.MaxTime.DecimalTime) mm.MaxTime = splits::StatTime::From(*t);
}

splits::MinMax startingPoint() { return {splits::NoTimeStat(), splits::ZeroTimeStat(), {}, {}}; }

void paces(splits::MinMax& mm, int64_t unit, decimal::Decimal distance) {
  mm.MinPace = splits::FormatSpeedOrPace(unit, distance, mm.MinTime.DecimalTime);
  mm.MaxPace = splits::FormatSpeedOrPace(unit, distance, mm.MaxTime.DecimalTime);
}

}  // namespace

template <class Contest, class MakeSplit, class Add>
std::map<int64_t, Contest> Splits::perContest(const gen::PartIDList& pids, MakeSplit makeSplit,
                                              Add add) {
  std::map<int64_t, Contest> byID;
  auto env = gen::NewGetValueEnv();
  calculate(env.get(), [&] {
    for (gen::PartID pid : pids) {
      const ds::SplitDataSet* d = dataSet(pid);
      if (!d || d->ContestID == 0) continue;
      auto it = byID.find(d->ContestID);
      if (it == byID.end()) {
        auto [contest, err] = contests_ ? contests_->GetByID(d->ContestID)
                                        : errors::Result<contests::ContestPtr>{nullptr, nullptr};
        if (err || !contest) continue;
        SplitCalculatorPtr calc = getCalculators({d->ContestID}, env.get())[0];
        Contest c;
        c.ID = d->ContestID;
        c.Name = contest->Name();
        c.Splits.emplace();
        for (int64_t i = 0; i < calc->SplitsLen(); ++i) c.Splits->push_back(makeSplit(calc, i));
        it = byID.emplace(d->ContestID, std::move(c)).first;
      }
      add(*d, *it->second.Splits);
    }
  });
  return byID;
}

std::vector<splits::ReadRateContest> Splits::ReadRates(const gen::PartIDList& pids) {
  auto byID = perContest<splits::ReadRateContest>(
      pids,
      [](const SplitCalculatorPtr& calc, int64_t i) {
        splits::ReadRateSplit s;
        s.Name = calc->GetNameByIndex(false, i);
        s.Label = calc->GetLabelByIndex(false, i);
        s.HasBackup = calc->GetSplitHasBackupByIndex(i);
        return s;
      },
      [](const ds::SplitDataSet& d, std::vector<splits::ReadRateSplit>& rec) {
        size_t reach = 0;
        for (size_t i = 0; i < d.Splits.size() && i < rec.size(); ++i) {
          const ds::SplitTime& st = d.Splits[i];
          bool detection = false;
          bool manual = false;
          if (st.MainSource == ds::kSourceDetection) {
            ++rec[i].Main;
            detection = true;
          } else if (st.MainSource == ds::kSourceManual) {
            manual = true;
          }
          if (st.BackupSource == ds::kSourceDetection) {
            ++rec[i].Backup;
            detection = true;
          } else if (st.BackupSource == ds::kSourceManual) {
            manual = true;
          }
          if (detection) {
            ++rec[i].Combined;
            ++rec[i].Total;
            reach = i + 1;
          } else if (manual) {
            ++rec[i].Manual;
            ++rec[i].Total;
            reach = i + 1;
          }
        }
        if (!rec.empty()) ++rec[0].Starters;
        for (size_t j = 1; j <= reach && j < rec.size(); ++j) ++rec[j].Starters;
      });
  std::vector<splits::ReadRateContest> out;
  for (auto& [id, c] : byID) out.push_back(std::move(c));
  return out;
}

std::vector<splits::MinMaxContest> Splits::MinMaxTimes(const gen::PartIDList& pids) {
  auto byID = perContest<splits::MinMaxContest>(
      pids,
      [](const SplitCalculatorPtr& calc, int64_t i) {
        splits::MinMaxSplit s;
        s.Name = calc->GetNameByIndex(false, i);
        s.Label = calc->GetLabelByIndex(false, i);
        s.PaceSpeedUnit = calc->GetSpeedOrPaceUnit(false, i);
        s.Distance = calc->GetDistanceByIndex(false, i);
        s.SectorDistance = calc->GetSplitSectorDistanceByIndex(i);
        s.IsStart = ds::IsStart(calc->GetTypeOfSportByIndex(i));
        s.IsPreStart = calc->GetTypeOfSportByIndex(i) == ds::kSportPreStart;
        s.TOD = s.Gun = s.Chip = s.Sector = startingPoint();
        return s;
      },
      [this](const ds::SplitDataSet& d, std::vector<splits::MinMaxSplit>& rec) {
        for (size_t i = 0; i < d.Splits.size() && i < rec.size(); ++i) {
          const ds::SplitTime& st = d.Splits[i];
          if (st.MainSource == ds::kSourceNone && st.BackupSource == ds::kSourceNone) continue;
          splits::MinMaxSplit& s = rec[i];
          ++s.Total;
          consider(s.TOD, store_.GetItem(st.TOD, true));
          consider(s.Gun, store_.GetItem(st.Gun, true));
          consider(s.Chip, store_.GetItem(st.Chip, true));
          if (!s.IsPreStart) consider(s.Sector, store_.GetItem(st.Sector, true));
        }
      });
  std::vector<splits::MinMaxContest> out;
  for (auto& [id, c] : byID) {
    for (splits::MinMaxSplit& s : *c.Splits) {
      if (s.TOD.MinTime.DecimalTime == times::kNoTime) {
        for (splits::MinMax* mm : {&s.TOD, &s.Gun, &s.Chip, &s.Sector}) {
          mm->MinTime = splits::ZeroTimeStat();
        }
        continue;
      }
      if (s.IsStart || s.IsPreStart || s.Distance.raw <= 0) continue;
      paces(s.Gun, s.PaceSpeedUnit, s.Distance);
      paces(s.Chip, s.PaceSpeedUnit, s.Distance);
      paces(s.Sector, s.PaceSpeedUnit, s.SectorDistance);
    }
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace omnix::engine
