// Indexes: the value indexes of one open event, one per field text.
//
// An index is built the first time a caller asks for it (GetIndex) and kept
// current from then on (index.h). Indexes cost memory only while used: each
// time a new index is created, every index not used for kIndexIdleTime is
// destroyed. There is no timer, so an idle index lives on until the next one
// is created.
//
//   std::shared_ptr<engine::Index> idx = indexes.GetIndex(nameField);
//   gen::PartIDList smiths = idx->GetEqualArray(variant::RString("Smith"));
//
// Fields with equal text forms share one index.
//
// Concurrency: the collection's lock is taken shared to hand out an existing
// index and exclusively to create one and to sweep. A new index is filed
// under the collection's lock but built after it is released, under its own
// lock: callers asking for it meanwhile get it and wait on it, while callers
// of other indexes, including the evaluation of the field being indexed, go
// on. The sweep takes idle indexes out of the collection under its lock and
// destroys them after it is released. Lock order: an index's lock, then the
// collection's (never the other way round).
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "lib/helpers/rwlock.h"
#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"
#include "omnixserver/pkg/events/engine/fields/field.h"
#include "omnixserver/pkg/events/engine/indexes/index.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"
#include "omnixserver/pkg/events/memdb/gen/part_ids.h"

namespace omnix::engine {

class Indexes {
 public:
  // The answer of GetExistingIndex.
  struct Existing {
    std::shared_ptr<Index> index;  // null when there is none
    bool ok = false;               // whether there is one
  };

  // deps may be null in tests (indexes are then not kept current by the
  // solver); la may be null (a fresh one). clock null means CoarseSteadyNow.
  Indexes(std::shared_ptr<gen::PartIDs> partIDs, dependencies::Dependencies* deps,
          std::shared_ptr<gen::LogAugmentor> la, IndexClock clock = nullptr);
  Indexes(const Indexes&) = delete;
  Indexes& operator=(const Indexes&) = delete;

  // The index of the field's text form, if there is one; it counts as used.
  Existing GetExistingIndex(const fields::Field& field);
  // The index of the field's text form, created and built when missing.
  std::shared_ptr<Index> GetIndex(const fields::FieldPtr& field);

  // How many indexes are held (tests).
  size_t Size() const;

 private:
  // The key of a field: its text form.
  static std::string keyOf(const fields::Field& field) { return field.ToString(false, 0); }

  std::shared_ptr<gen::PartIDs> partIDs_;  // the event's participant numbers
  dependencies::Dependencies* deps_;       // the event's registry; may be null
  std::shared_ptr<gen::LogAugmentor> la_;  // tags log records with the event
  IndexClock clock_;                       // source of last-use times
  std::unordered_map<std::string, std::shared_ptr<Index>> items_;  // by field text
  mutable helpers::RWLock itemsMux_;                               // guards items_
};

}  // namespace omnix::engine
