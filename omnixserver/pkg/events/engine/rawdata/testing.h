// Test support for raw data and results: a new event file opened through
// MemDB (engine::testing::Event), a field registry whose participant fields
// are test columns indexed by participant number, and participants added
// through the participant table. Never used by the programs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/records/participant.h"
#include "model/variant/list.h"
#include "omnixserver/pkg/events/engine/engine_testing.h"
#include "omnixserver/pkg/events/engine/fields/expressions/expressions_testing.h"
#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/engine/fields/positionfields/position_fields.h"
#include "omnixserver/pkg/events/engine/fields/unknownfields/unknown_fields.h"
#include "omnixserver/pkg/events/engine/fields/valuefields/value_fields.h"

namespace omnix::rawdata::testing {

// An event with a registry whose participant fields are test columns.
struct FieldsEvent {
  FieldsEvent() : registry(ev.db->PartIDs(), &settings, ev.la) {
    columns = std::make_shared<expressions::testing::Columns>();
    functions::Services services;
    services.Fields = &registry;
    services.Settings = &settings;
    services.PartIDs = ev.db->PartIDs().get();
    expressions = expressions::NewExpressions(services, nullptr);
    registry.AddHandler(columns, fields::kModeAll, false);
    registry.AddHandler(std::make_shared<valuefields::ValueFields>(), fields::kModeAll, false);
    registry.AddHandler(std::make_shared<positionfields::PositionFields>(), fields::kModeAll, true);
    registry.AddHandler(expressions, fields::kModeAll, true);
    registry.AddHandler(std::make_shared<unknownfields::UnknownFields>(), fields::kModeAll, true);
  }

  // Adds participants with bibs firstBib .. firstBib + n - 1 in the contest
  // through the participant table and sets the column "ID" to the record IDs
  // of all participants; answers the new numbers.
  gen::PartIDList AddParticipants(int64_t n, int64_t contest = 1, int64_t firstBib = 1) {
    gen::PartIDList pids;
    for (int64_t bib = firstBib; bib < firstBib + n; ++bib) {
      auto [rec, err] = ev.db->Participants()->NewParticipantModel();
      EXPECT_EQ(err, nullptr) << errors::Text(err);
      rec->Bib = bib;
      rec->Contest = contest;
      auto [pid, aerr] = ev.db->Participants()->Add(rec);
      EXPECT_EQ(aerr, nullptr) << errors::Text(aerr);
      pids.push_back(pid);
    }
    SetIntColumn("ID", [&](gen::PartID p) {
      auto [id, err] = ev.db->PartIDs()->IDByPID(p);
      return err ? int64_t{0} : id;
    });
    return pids;
  }

  // Sets a column of integers over every participant number up to the
  // highest in use.
  template <class F>
  void SetIntColumn(const std::string& name, F value) {
    const gen::PartID maxPID = ev.db->PartIDs()->MaxPID();
    variant::IntList col(static_cast<size_t>(maxPID) + 1);
    for (gen::PartID p = 1; p <= maxPID; ++p) col[static_cast<size_t>(p)] = value(p);
    columns->Set(name, col);
  }
  template <class F>
  void SetColumn(const std::string& name, F value) {
    const gen::PartID maxPID = ev.db->PartIDs()->MaxPID();
    variant::VariantList col(static_cast<size_t>(maxPID) + 1);
    for (gen::PartID p = 1; p <= maxPID; ++p) col[static_cast<size_t>(p)] = value(p);
    columns->Set(name, col);
  }

  engine::testing::Event ev;                               // the open event with its registry
  expressions::testing::TestSettings settings;             // settings the formulas read
  fields::Fields registry;                                 // the field registry
  std::shared_ptr<expressions::testing::Columns> columns;  // participant fields
  std::shared_ptr<expressions::Expressions> expressions;   // the formula handler
};

}  // namespace omnix::rawdata::testing
