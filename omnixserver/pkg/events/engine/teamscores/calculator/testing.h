// Test support for team scores: an event (event file, dependency registry,
// timing points, raw data) with a field registry whose participant fields
// are test columns, a settable clock, and helpers that read a team score as
// text. Never used by the programs.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "omnixserver/pkg/events/engine/rankings/calculator/column_testing.h"
#include "omnixserver/pkg/events/engine/rawdata/raw_data.h"
#include "omnixserver/pkg/events/engine/rawdata/testing.h"
#include "omnixserver/pkg/events/engine/settings.h"
#include "omnixserver/pkg/events/engine/teamscores/calculator/team_score.h"
#include "omnixserver/pkg/events/engine/timingpoints/timing_points.h"

namespace omnix::teamscores::calculator {

// Reaches into a team score for tests.
struct TeamScoreProbe {
  static int32_t RealTime(TeamScore& t) { return t.realTimeCalc_.load(); }
  static size_t ClubCount(TeamScore& t) { return t.state_->clubs.size(); }
};

namespace testing {

// The clock of the idle rule in tests: now is whatever the test set.
inline std::atomic<int64_t> gNowSeconds{1'000'000};
// A participant list from numbers.
inline gen::PartIDList P(std::vector<gen::PartID> v) { return gen::PartIDList(std::move(v)); }

inline Clock::time_point TestNow() {
  return Clock::time_point(std::chrono::seconds(gNowSeconds.load()));
}

// An event with participants, columns, timing points and raw data.
struct Fixture {
  explicit Fixture(int64_t participants) {
    pids = fe.AddParticipants(participants);
    tps = engine::NewTimingPoints(*fe.ev.db, engine::NewSettings(fe.ev.db->Settings(), fe.ev.deps),
                                  &fe.ev.deps);
    rd = rawdata::NewRawData(&fe.registry, fe.ev.db->PartIDs(), *fe.ev.db, fe.ev.la, &fe.settings,
                             &fe.ev.deps);
  }

  Services services() {
    Services s;
    s.fields = &fe.registry;
    s.deps = &fe.ev.deps;
    s.logAugmentor = fe.ev.la;
    s.timingPoints = tps.get();
    s.rawData = rd.get();
    s.settings = &fe.settings;
    s.clock = &TestNow;
    return s;
  }
  std::shared_ptr<TeamScore> New(const model::TeamScore& def) {
    auto ts = NewTeamScoreFromModel(std::make_shared<const model::TeamScore>(def), services());
    ts->IsRealTime();  // the dependency analysis tells it whether it may follow changes
    return ts;
  }
  // A column with one value per participant (participant i + 1 gets
  // values[i]); setting it again changes the values the same field gives.
  void Column(const std::string& name, const std::vector<variant::Variant>& values) {
    std::shared_ptr<rankings::calculator::testing::MutableColumn>& c = columns[name];
    if (!c) {
      c = std::make_shared<rankings::calculator::testing::MutableColumn>(name);
      fe.columns->Add(name, c);
    }
    for (size_t i = 0; i < values.size(); ++i) c->Set(static_cast<gen::PartID>(i + 1), values[i]);
  }
  // A raw-data timing point.
  void LapPoint(const std::string& name) {
    model::TimingPoint tp;
    tp.Name = name;
    tp.Type = kRawDataTimingPointType;
    ASSERT_EQ(tps->InsertChange("", tp), nullptr);
  }
  void Detect(gen::PartID pid, const std::string& point, decimal::Decimal t) {
    model::RawData r;
    r.PID = fe.ev.db->PartIDs()->IDByPID(pid).value;
    r.TimingPoint = point;
    r.Time = t;
    ASSERT_EQ(rd->Add(r), nullptr);
  }

  rawdata::testing::FieldsEvent fe;
  gen::PartIDList pids;
  std::shared_ptr<engine::TimingPoints> tps;
  std::shared_ptr<rawdata::RawData> rd;
  std::map<std::string, std::shared_ptr<rankings::calculator::testing::MutableColumn>> columns;
};

// Seconds as a decimal value.
inline variant::Variant Sec(int64_t s) { return variant::RDecimal(decimal::Decimal::FromInt(s)); }

// A list as text, entries joined with ",", empty values as "-".
inline std::string Text(const variant::RList& l) {
  std::string out;
  for (size_t i = 0; i < l.size(); ++i) {
    if (i > 0) out += ",";
    const variant::Variant v = l.Item(static_cast<int64_t>(i));
    out += v.IsEmpty() ? "-" : v.toString();
  }
  return out;
}
inline std::string Text(const gen::PartIDList& l) {
  std::string out;
  for (size_t i = 0; i < l.size(); ++i) out += (i > 0 ? "," : "") + std::to_string(l[i]);
  return out;
}

// A club team score over result 1 with the column "Club".
inline model::TeamScore ClubDef(int64_t minTotal, int64_t maxTotal, int64_t minFemale = 0,
                                int64_t maxFemale = 99) {
  model::TeamScore d;
  d.ID = 1;
  d.Name = "Clubs";
  d.ResultID1 = 1;
  d.Assigning1 = "Club";
  d.MinTotal = minTotal;
  d.MaxTotal = maxTotal;
  d.MinFemale = minFemale;
  d.MaxFemale = maxFemale;
  return d;
}

}  // namespace testing
}  // namespace omnix::teamscores::calculator
