#include "omnixserver/pkg/events/engine/table.h"

#include <utility>

#include "omnixserver/pkg/events/memdb/memdb.h"

namespace omnix::engine {

Table::Table(std::shared_ptr<table::Table> table, dependencies::Dependencies& deps)
    : TableEntity(std::move(table), deps) {}

errors::Error Table::SaveTable(const std::vector<model::TableValue>& rows) {
  if (errors::Error err = table_->SaveTable(rows)) return err;
  dataChanged();
  return nullptr;
}

std::shared_ptr<Table> NewTable(memdb::MemDB& db, dependencies::Dependencies& deps) {
  auto t = std::make_shared<Table>(db.Table(), deps);
  t->registerEntity("Table", t);
  return t;
}

}  // namespace omnix::engine
