// Table: the event's lookup table as an entity of the engine ("Table").
//
// Replacing the table through the wrapper marks every reader of the lookup
// table pending for all participants.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/records/definitions.h"
#include "model/variant/list.h"
#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"
#include "omnixserver/pkg/events/engine/table_entity.h"
#include "omnixserver/pkg/events/memdb/table/table.h"

namespace omnix::memdb {
class MemDB;
}  // namespace omnix::memdb

namespace omnix::engine {

class Table final : public TableEntity<table::Table>, public std::enable_shared_from_this<Table> {
 public:
  // Use NewTable.
  Table(std::shared_ptr<table::Table> table, dependencies::Dependencies& deps);

  // Replaces the whole table (see the table's SaveTable); notifies only when
  // the table reports success.
  errors::Error SaveTable(const std::vector<model::TableValue>& rows);

  // ---- Reads of the table, unchanged ----
  errors::Result<std::vector<table::Table::Item>> Get() { return table_->Get(); }
  errors::Result<variant::RList> GetValueMulti(std::span<const variant::StringList> columns) {
    return table_->GetValueMulti(columns);
  }

 private:
  friend std::shared_ptr<Table> NewTable(memdb::MemDB& db, dependencies::Dependencies& deps);
};

// The wrapper of the event's lookup table, registered as "Table".
std::shared_ptr<Table> NewTable(memdb::MemDB& db, dependencies::Dependencies& deps);

}  // namespace omnix::engine
