// Table: the engine's entity of the event's lookup table.
//
// The lookup table has no dependencies of its own and nothing to calculate;
// the entity exists so that a formula that reads the table can name it in its
// dependency record (EntityID) and is recalculated when the table is
// replaced. The engine registers it once when the event opens, as "Table",
// and sets the entity ID it receives before any formula is evaluated; the ID
// is only read afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "lib/log/errors/errors.h"
#include "model/variant/list.h"
#include "omnixserver/pkg/events/memdb/table/table.h"

namespace omnix::engine {

class Table {
 public:
  // table: the in-memory lookup table of the open event (not null).
  explicit Table(std::shared_ptr<table::Table> table) : table_(std::move(table)) {}

  // The number under which the dependency registry knows the entity.
  int64_t EntityID() const { return entityID; }
  // The lookup of the in-memory table: one value per position of the first
  // key column, the integer 0 where no row matches; on a load error no list
  // and the error.
  errors::Result<variant::RList> GetValueMulti(std::span<const variant::StringList> columns) const {
    return table_->GetValueMulti(columns);
  }
  int64_t entityID = 0;  // set by the engine when it registers the entity

 private:
  std::shared_ptr<table::Table> table_;  // the event's lookup table
};

}  // namespace omnix::engine
