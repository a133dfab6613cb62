// Test support for the functions over result times: an event file opened
// through MemDB with the results entity of the engine, its calculators and
// manual times, and a field registry whose formula functions read those
// results. Never used by the programs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/decimal/decimal.h"
#include "model/variant/testing.h"
#include "omnixserver/pkg/events/engine/engine_testing.h"
#include "omnixserver/pkg/events/engine/fields/expressions/expressions_testing.h"
#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/engine/fields/positionfields/position_fields.h"
#include "omnixserver/pkg/events/engine/fields/unknownfields/unknown_fields.h"
#include "omnixserver/pkg/events/engine/fields/valuefields/value_fields.h"
#include "omnixserver/pkg/events/engine/rawdata/raw_data.h"
#include "omnixserver/pkg/events/engine/results/overwritevalues/overwrite_values.h"
#include "omnixserver/pkg/events/engine/results/rawdatarules/raw_data_rules.h"
#include "omnixserver/pkg/events/engine/results/results.h"
#include "omnixserver/pkg/events/engine/settings.h"
#include "omnixserver/pkg/events/engine/timingpoints/timing_points.h"

namespace omnix::functions::testing {

// Seconds given as text ("50", "10.04", "-0.0001").
inline decimal::Decimal Sec(const char* s) { return decimal::Decimal::FromString(s).value; }

// An event with participants and the results entity.
struct ResultEvent {
  ResultEvent() : registry(ev.db->PartIDs(), &settings, ev.la) {
    tps =
        engine::NewTimingPoints(*ev.db, engine::NewSettings(ev.db->Settings(), ev.deps), &ev.deps);
    rd = rawdata::NewRawData(&registry, ev.db->PartIDs(), *ev.db, ev.la, &settings, &ev.deps);
    rules = engine::NewRawDataRules(&registry, &ev.deps, *ev.db);
    ov = engine::NewOverwriteValues(&registry, *ev.db, &ev.deps);
    engine::ResultsDeps d;
    d.Fields = &registry;
    d.PartIDs = ev.db->PartIDs();
    d.MemDB = ev.db.get();
    d.LogAugmentor = ev.la;
    d.Settings = &settings;
    d.Dependencies = &ev.deps;
    d.TimingPoints = tps;
    d.RawData = rd;
    d.RawDataRules = rules;
    d.OverwriteValues = ov;
    results = engine::NewResults(d);
    columns = std::make_shared<expressions::testing::Columns>();
    Services services;
    services.Fields = &registry;
    services.Settings = &settings;
    services.PartIDs = ev.db->PartIDs().get();
    services.Results = results.get();
    expressions = expressions::NewExpressions(services, nullptr);
    registry.AddHandler(columns, fields::kModeAll, false);
    registry.AddHandler(std::make_shared<valuefields::ValueFields>(), fields::kModeAll, false);
    registry.AddHandler(std::make_shared<positionfields::PositionFields>(), fields::kModeAll, true);
    registry.AddHandler(expressions, fields::kModeAll, true);
    registry.AddHandler(std::make_shared<unknownfields::UnknownFields>(), fields::kModeAll, true);
  }

  // n new participants, with bibs from firstBib on.
  gen::PartIDList AddParticipants(int64_t n, int64_t firstBib = 1) {
    gen::PartIDList out;
    for (int64_t bib = firstBib; bib < firstBib + n; ++bib) {
      auto [rec, err] = ev.db->Participants()->NewParticipantModel();
      EXPECT_EQ(err, nullptr) << errors::Text(err);
      rec->Bib = bib;
      rec->Contest = 1;
      auto [pid, aerr] = ev.db->Participants()->Add(rec);
      EXPECT_EQ(aerr, nullptr) << errors::Text(aerr);
      out.push_back(pid);
    }
    return out;
  }

  // A result definition whose times are entered by hand (no formula).
  void Define(int64_t id, const std::string& name, int64_t rounding = 0,
              const std::string& formula = "", const std::string& format = "") {
    std::vector<omnix::results::ResultWithOldID> defs(1);
    defs[0].ID = id;
    defs[0].Name = name;
    defs[0].Formula = formula;
    defs[0].TimeRounding = rounding;
    defs[0].TimeFormat = format;
    errors::Error err = results->InsertChange(defs);
    ASSERT_EQ(err, nullptr) << errors::Text(err);
  }

  // The participant's manual time in the result; for T0, which stores no
  // times of its own, a manual value that overrides the calculated one.
  void SetTime(gen::PartID pid, int64_t resultID, const char* seconds) {
    errors::Error err =
        resultID == calculator::kT0
            ? ov->InsertChange(pid, resultID, Sec(seconds))
            : results->InsertChangeTime(pid, resultID, Sec(seconds), "", true, "test", "test");
    ASSERT_EQ(err, nullptr) << errors::Text(err);
  }

  // The formula's values for the participants, as the registry serves it.
  variant::RList Eval(const std::string& formula, const gen::PartIDList& pids) {
    auto env = gen::NewGetValueEnv();
    return registry.GetField(formula, nullptr)->GetValueMulti(pids, env.get());
  }

  // The entity IDs the formula depends on.
  dependency::Dependency Dependencies(const std::string& formula) {
    dependency::Dependency d;
    registry.GetField(formula, nullptr)->AddDependency(d);
    return d;
  }

  // The dependency entity of a result's calculator.
  int64_t CalculatorEntity(int64_t resultID) {
    auto f = results->GetCalculator(resultID);
    EXPECT_TRUE(f.found) << resultID;
    return f.found ? f.calc->EntityID() : -1;
  }

  engine::testing::Event ev;                               // the open event
  expressions::testing::TestSettings settings;             // settings formulas read
  fields::Fields registry;                                 // the field registry
  std::shared_ptr<engine::TimingPoints> tps;               // timing points
  std::shared_ptr<rawdata::RawData> rd;                    // raw data
  std::shared_ptr<engine::RawDataRules> rules;             // raw data rules
  std::shared_ptr<engine::OverwriteValues> ov;             // overwrite values
  std::shared_ptr<engine::Results> results;                // the results entity
  std::shared_ptr<expressions::testing::Columns> columns;  // participant columns
  std::shared_ptr<expressions::Expressions> expressions;   // the formula handler
};

// One formula, the participant (index into the fixture's list) and the
// value it gets (variant::testing::Describe).
struct RowCase {
  const char* formula;  // the formula text
  size_t row;           // which participant
  const char* value;    // its value
};

inline void PrintTo(const RowCase& c, std::ostream* os) { *os << c.formula << " @" << c.row; }

// Checks a case twice: the formula over every participant at once gives the
// row its value, and so does the participant alone.
inline void CheckRow(ResultEvent& e, const gen::PartIDList& pids, const RowCase& c) {
  const variant::RList all = e.Eval(c.formula, pids);
  ASSERT_EQ(all.Len(), static_cast<int64_t>(pids.size())) << c.formula;
  EXPECT_EQ(variant::testing::Describe(all.Item(static_cast<int64_t>(c.row))), c.value)
      << c.formula << " row " << c.row;
  const variant::RList one = e.Eval(c.formula, {pids[c.row]});
  EXPECT_EQ(variant::testing::Describe(one.Item(0)), c.value) << c.formula << " alone";
}

}  // namespace omnix::functions::testing
