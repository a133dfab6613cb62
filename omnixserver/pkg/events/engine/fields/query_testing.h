// A field registry over the participants of an event, for the tests and
// benchmarks of column evaluation and queries: participant numbers 1 .. n,
// the event's log augmentor and settings, and the handler chain of the
// formula tests (test columns standing for the participant fields, literals,
// positions, formulas, the fallback).
#pragma once

#include <memory>

#include "omnixserver/pkg/events/engine/fields/expressions/expressions_testing.h"
#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"
#include "omnixserver/pkg/events/memdb/gen/part_ids.h"

namespace omnix::fields::testing {

struct EventChain {
  // An event with the participants 1 .. participants.
  explicit EventChain(int64_t participants)
      : partIDs(gen::NewPartIDs(nullptr)),
        logAugmentor(gen::NewLogAugmentor()),
        registry(partIDs, &settings, logAugmentor) {
    partIDs->GetNewMulti(participants);
    logAugmentor->SetEventID("event-under-test");
    columns = std::make_shared<expressions::testing::Columns>();
    functions::Services services;
    services.Fields = &registry;
    services.Settings = &settings;
    services.PartIDs = partIDs.get();
    expressions = expressions::NewExpressions(services, nullptr);
    registry.AddHandler(columns, kModeAll, false);
    registry.AddHandler(std::make_shared<valuefields::ValueFields>(), kModeAll, false);
    registry.AddHandler(std::make_shared<positionfields::PositionFields>(), kModeAll, true);
    registry.AddHandler(expressions, kModeAll, true);
    registry.AddHandler(std::make_shared<unknownfields::UnknownFields>(), kModeAll, true);
  }

  FieldPtr field(std::string_view text) { return registry.GetField(text, nullptr); }

  std::shared_ptr<gen::PartIDs> partIDs;
  std::shared_ptr<gen::LogAugmentor> logAugmentor;
  expressions::testing::TestSettings settings;  // German collation by default
  Fields registry;
  std::shared_ptr<expressions::testing::Columns> columns;
  std::shared_ptr<expressions::Expressions> expressions;
};

}  // namespace omnix::fields::testing
