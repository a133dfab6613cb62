// Lap statistics of relay and endurance teams, and the texts of team values.
#include <algorithm>
#include <limits>

#include "omnixserver/pkg/events/engine/rawdata/raw_data.h"
#include "omnixserver/pkg/events/engine/results/results.h"
#include "omnixserver/pkg/events/engine/teamscores/calculator/team_score.h"
#include "omnixserver/pkg/events/engine/times/time_format.h"
#include "omnixserver/pkg/events/engine/timingpoints/timing_points.h"

namespace omnix::teamscores::calculator {

namespace {

using decimal::Decimal;

// One detection of a scored member, before the walk.
struct detection {
  gen::PartID pid = 0;  // the member detected
  Decimal tod;          // raw time
  Decimal gunTime;      // raw time less T0
  Decimal absTime;      // raw time, less T0 when subtracted
};

}  // namespace

std::string TeamScore::formatText(const model::TeamScore& def, int k) const {
  if (!def.TimeFormat.empty()) return def.TimeFormat;
  const std::array<int64_t, 4> ids{def.ResultID1, def.ResultID2, def.ResultID3, def.ResultID4};
  const int64_t id = ids[static_cast<size_t>(std::clamp(k, 0, 3))];
  if (id > 0 && services_.results != nullptr) {
    omnix::calculator::FoundResult f = services_.results->GetCalculator(id);
    if (f.found && f.calc) return f.calc->TimeFormat();
  }
  return "";
}

int32_t TeamScore::stepFormats(work& w) {
  if (w.formats >= 0) return w.formats;
  textFormats f;
  for (int k = 0; k < 4; ++k) f.texts[static_cast<size_t>(k)] = formatText(w.def, k);
  // A step whose formats equal the last ones shares them.
  std::vector<textFormats>& all = w.st.formats;
  if (!all.empty() && all.back().texts == f.texts) {
    w.formats = static_cast<int32_t>(all.size() - 1);
    return w.formats;
  }
  for (size_t k = 0; k < 4; ++k) f.parsed[k] = times::GetTimeFormat(f.texts[k]);
  all.push_back(std::move(f));
  w.formats = static_cast<int32_t>(all.size() - 1);
  return w.formats;
}

std::string TeamScore::timeText(const state& st, const team& t, int index0To3) {
  if (index0To3 < 0 || index0To3 > 3 || t.formats < 0) return "";
  const auto k = static_cast<size_t>(index0To3);
  // Values 1 and 2 replaced by the laps keep the texts of the values before.
  const Decimal value = t.lapValues && k < 2 ? t.textValues[k] : t.times[k].time;
  return st.formats[static_cast<size_t>(t.formats)].parsed[k]->FormatTime(value);
}

void TeamScore::computeLapTimes(work& w, club&, team& t) {
  const model::TeamScore& def = w.def;
  if (def.LapTimes == 0) return;
  t.lapsMin = t.lapsMax = t.lapsAvg = t.lapsSum = t.lapsLast = t.lapsTotal = Decimal();
  t.lapsMinLap = t.lapsMaxLap = t.lapsCount = t.lapsCountWomen = 0;
  t.lapsPenaltyTime = Decimal();
  t.lapsPenaltyLaps = 0;
  t.lapsActivePID = 0;
  t.lapsEtaps = 0;
  t.lapsDetails.clear();
  for (gen::PartID pid : t.membersAll) {
    participant* p = getParticipant(w.st, pid);
    if (p != nullptr && p->laps >= 0) w.st.laps[static_cast<size_t>(p->laps)] = memberLaps();
  }

  // Where the laps come from.
  bool subtract = def.LapTimesSubtractT0;
  bool fromRawData = false;
  bool ignorePreStart = false;
  if (!def.LapModeLocation.empty() && services_.timingPoints != nullptr) {
    auto [tp, err] = services_.timingPoints->GetByName(def.LapModeLocation);
    if (!err && tp) {
      fromRawData = tp->Type == kRawDataTimingPointType && services_.rawData != nullptr;
      if (fromRawData && services_.timingPoints->SubtractT0(def.LapModeLocation)) subtract = true;
      ignorePreStart = services_.timingPoints->IgnorePreStart(def.LapModeLocation);
    }
  }

  const gen::PartIDList scored(t.membersScored);
  std::vector<Decimal> t0(scored.size());
  if (services_.fields != nullptr && !scored.empty()) {
    const variant::DecimalList v =
        services_.fields->GetField("T0", nullptr)->GetValueMulti(scored, w.env).ToDecimal();
    for (size_t i = 0; i < scored.size() && i < v.size(); ++i) t0[i] = v[i];
  }

  std::vector<detection> entries;
  auto add = [&](size_t i, Decimal tod) {
    detection d;
    d.pid = scored[i];
    d.tod = tod;
    d.gunTime = tod - t0[i];
    d.absTime = subtract ? tod - t0[i] : tod;
    entries.push_back(d);
  };
  if (fromRawData) {
    auto store = services_.rawData->GetRawDataStore(def.LapModeLocation, w.env);
    if (store) {
      for (size_t i = 0; i < scored.size(); ++i) {
        const Decimal from = ignorePreStart ? t0[i] : Decimal(std::numeric_limits<int64_t>::min());
        for (const auto& r : store->GetEntries(scored[i], from, Decimal(), 0)) add(i, r.Time);
      }
    }
  } else if (services_.results != nullptr && !scored.empty()) {
    const auto perMember = services_.results->GetTimesExt3(scored, def.LapModeLocation, w.env);
    for (size_t i = 0; i < scored.size() && i < perMember.size(); ++i) {
      for (Decimal tod : perMember[i]) add(i, tod);
    }
  }

  // Penalties of the scored members.
  auto penalty = [&](int64_t resultID, auto&& use) {
    if (resultID <= 0 || services_.results == nullptr || scored.empty()) return;
    omnix::calculator::FoundResult f = services_.results->GetCalculator(resultID);
    if (!f.found || !f.calc) return;
    for (const auto& tm : f.calc->GetItems(scored, false, w.env)) {
      if (tm) use(tm->DecimalTime);
    }
  };
  penalty(def.LapTimesPenaltyLapsResult, [&](Decimal d) { t.lapsPenaltyLaps += d.ToInt(); });
  penalty(def.LapTimesPenaltyTimeResult,
          [&](Decimal d) { t.lapsPenaltyTime = t.lapsPenaltyTime + d; });

  std::stable_sort(entries.begin(), entries.end(), [](const detection& a, const detection& b) {
    if (a.tod != b.tod) return a.tod < b.tod;
    return a.pid < b.pid;
  });

  const int64_t limitMode = ignoreAfterFinishTimeLimit_.load();
  Decimal limit;
  if (limitMode > 0 && !entries.empty() && services_.fields != nullptr) {
    const variant::Variant v =
        services_.fields->GetField("FinishTimeLimit", nullptr)->GetValue(entries[0].pid, w.env);
    if (!v.IsEmpty()) limit = v.toDecimal();
  }

  Decimal lastTime;
  gen::PartID lastPID = 0, lastLapPID = 0;
  int64_t z = 0;
  bool firstTimeFound = false, firstLapFound = false;
  gen::PartID lemansToCount = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const detection& e = entries[i];
    if (def.LapTimesIgnoreBefore.raw > 0 && e.tod < def.LapTimesIgnoreBefore) continue;
    if (def.LapTimesIgnoreAfter.raw > 0 && e.tod > def.LapTimesIgnoreAfter) continue;
    if (!def.LapTimesZeroStart && !firstTimeFound) {
      lastTime = e.absTime;
      lastPID = e.pid;
      firstTimeFound = true;
      continue;
    }
    const Decimal lap = e.absTime - lastTime;
    const bool lemans = def.LapTimesLemans && !firstLapFound;
    if (def.LapTimesMinLapTime.raw > 0 && lap < def.LapTimesMinLapTime && !lemans) continue;
    if (limit.raw > 0) {
      if (limitMode == 1 && e.tod > limit) continue;
      if (limitMode == 2 && i > 0 && entries[i - 1].tod > limit) continue;
    }
    if (!(def.LapTimes == 2 && lastPID != 0 && e.pid != lastPID)) lastPID = e.pid;
    const gen::PartID credited = lastPID;
    if (lemans) {
      t.lapsLemansTime = lap;
      t.lapsLemansPID = credited;
      if (def.LapTimesCountLemansAsLap) {
        ++z;
        lemansToCount = credited;
      }
    } else {
      const int64_t g = z + 1;
      participant& member = *getOrCreateParticipant(w.st, credited);
      memberLaps& p = w.st.ownLaps(member);
      const int64_t n = p.lapsCount;
      p.lapsAvg = Decimal((p.lapsAvg.raw * n + lap.raw) / (n + 1));
      p.lapsCount = n + 1;
      if (p.lapsMax.raw == 0 || p.lapsMax < lap) {
        p.lapsMax = lap;
        p.lapsMaxLap = p.lapsCount;
      }
      if (p.lapsMin.raw == 0 || p.lapsMin > lap) {
        p.lapsMin = lap;
        p.lapsMinLap = p.lapsCount;
      }
      p.lapsSum = p.lapsSum + lap;
      p.lapsLast = lap;
      if (credited != lastLapPID) {
        ++p.lapsStages;
        ++t.lapsEtaps;
      }
      if (t.lapsMin.raw == 0 || t.lapsMin > lap) {
        t.lapsMin = lap;
        t.lapsMinLap = g;
      }
      if (t.lapsMax.raw == 0 || t.lapsMax < lap) {
        t.lapsMax = lap;
        t.lapsMaxLap = g;
      }
      t.lapsSum = t.lapsSum + lap;
      t.lapsLast = lap;
      ++t.lapsCount;
      if (member.female) ++t.lapsCountWomen;
      auto detail = std::make_shared<lapDetail>();
      detail->PID = credited;
      detail->tod = e.tod;
      detail->gunTime = e.gunTime;
      detail->absTime = e.absTime;
      detail->lapTime = lap;
      t.lapsDetails.push_back(detail);
      p.lapsDetails.push_back(detail);
      z = g;
      lastLapPID = credited;
      lastPID = e.pid;
    }
    t.lapsActivePID = e.pid;
    lastTime = e.absTime;
    firstLapFound = true;
  }
  t.lapsAvg = t.lapsCount != 0 ? Decimal(t.lapsSum.raw / t.lapsCount) : Decimal();
  if (lemansToCount != 0) {
    ++t.lapsCount;
    ++w.st.ownLaps(*getOrCreateParticipant(w.st, lemansToCount)).lapsCount;
  }
  t.lapsTotal = t.lapsLemansTime + t.lapsSum + t.lapsPenaltyTime;
  t.lapsCount += t.lapsPenaltyLaps;
  t.textValues = {t.times[0].time, t.times[1].time};
  t.lapValues = true;
  t.times[0] = teamTime{Decimal::FromInt(t.lapsCount), {}};
  t.times[1] = teamTime{t.lapsTotal, {}};

  auto penaltyFormat = [&](int64_t resultID) {
    if (resultID > 0 && services_.results != nullptr) {
      auto [r, err] = services_.results->GetByID(resultID);
      if (!err && r) return r->TimeFormat;
    }
    return def.TimeFormat;
  };
  t.lapsPenaltyTimeText =
      times::FormatTime(t.lapsPenaltyTime, penaltyFormat(def.LapTimesPenaltyTimeResult));
  t.lapsPenaltyLapsText = times::FormatTime(Decimal::FromInt(t.lapsPenaltyLaps),
                                            penaltyFormat(def.LapTimesPenaltyLapsResult));
}

}  // namespace omnix::teamscores::calculator
