#include "omnixserver/pkg/events/engine/contests.h"

#include <utility>

#include "omnixserver/pkg/events/memdb/memdb.h"

namespace omnix::engine {

Contests::Contests(std::shared_ptr<contests::Contests> table, dependencies::Dependencies& deps)
    : TableEntity(std::move(table), deps) {}

errors::Result<int64_t> Contests::InsertChange(int64_t id, const model::Contest& record) {
  bool resultLinksChanged = false;
  if (record.ID != 0) {
    auto [old, err] = table_->GetByID(record.ID);
    if (!err && old != nullptr) {
      resultLinksChanged =
          old->FinishResult() != record.FinishResult || old->StartResult() != record.StartResult;
    }
  }
  auto [newID, err] = table_->InsertChange(id, record);
  if (err) return {0, err};
  if (id > 0 && id != newID) {
    if (errors::Error e = listeners().ContestIDChanged(id, newID)) return {newID, e};
  }
  if (errors::Error e = listeners().ContestChanged(newID)) return {newID, e};
  if (resultLinksChanged) deps_.UpdateEntityDependenciesUsingMe(entityID_);
  dataChanged();
  return {newID, nullptr};
}

errors::Error Contests::Delete(int64_t id) {
  if (errors::Error err = table_->Delete(id)) return err;
  if (errors::Error err = listeners().ContestDeleted(id)) return err;
  dataChanged();
  return nullptr;
}

std::shared_ptr<Contests> NewContests(memdb::MemDB& db, dependencies::Dependencies& deps) {
  auto c = std::make_shared<Contests>(db.Contests(), deps);
  c->registerEntity("contests", c);
  return c;
}

}  // namespace omnix::engine
