#include "omnixserver/pkg/events/engine/agegroups.h"

#include <utility>

#include "omnixserver/pkg/events/memdb/memdb.h"

namespace omnix::engine {

AgeGroups::AgeGroups(std::shared_ptr<agegroups::AgeGroups> table, dependencies::Dependencies& deps)
    : TableEntity(std::move(table), deps) {}

errors::Result<std::vector<int64_t>> AgeGroups::InsertChange(
    const std::vector<model::AgeGroup>& groups) {
  auto [ids, err] = table_->InsertChange(groups);
  // The groups saved before a refused one stay saved: their readers must
  // hear of them like of a complete save.
  if (!ids.empty() || !err) dataChanged();
  return {std::move(ids), err};
}

errors::Error AgeGroups::Delete(int64_t id, int64_t contest, int64_t agSet) {
  if (errors::Error err = table_->Delete(id, contest, agSet)) return err;
  dataChanged();
  return nullptr;
}

std::shared_ptr<AgeGroups> NewAgeGroups(memdb::MemDB& db, dependencies::Dependencies& deps) {
  auto a = std::make_shared<AgeGroups>(db.AgeGroups(), deps);
  a->registerEntity("AgeGroups", a);
  deps.Listeners().AddContestIDChangedListener(a);
  deps.Listeners().AddContestDeletedListener(a);
  return a;
}

}  // namespace omnix::engine
