#include "omnixserver/pkg/events/engine/results/overwritevalues/overwrite_values.h"

#include "omnixserver/pkg/events/memdb/memdb.h"

namespace omnix::engine {

std::shared_ptr<OverwriteValues> NewOverwriteValues(fields::Fields* fields, memdb::MemDB& tables,
                                                    dependencies::Dependencies* deps) {
  auto ov = std::make_shared<OverwriteValues>(fields, tables.OverwriteValues(), deps);
  if (deps != nullptr) {
    ov->entityID_ = deps->RegisterEntity("OverwriteValues", "", ov);
    auto& l = deps->Listeners();
    l.AddParticipantDeletedListener(ov);
    l.AddResultIDChangedListener(ov);
    l.AddResultDeletedListener(ov);
  }
  return ov;
}

errors::Error OverwriteValues::InsertChange(gen::PartID pid, int64_t resultID,
                                            decimal::Decimal value) {
  if (errors::Error err = table_->InsertChange(pid, resultID, value)) return err;
  if (dependencies_ != nullptr) dependencies_->EntityDataChanged(entityID_, pid);
  return nullptr;
}

errors::Error OverwriteValues::Delete(const gen::PartIDList& pids,
                                      const std::vector<int64_t>& resultIDs) {
  auto [deleted, err] = table_->Delete(pids, resultIDs);
  // A failure stops before any signal, although earlier rows are gone.
  if (err) return err;
  if (dependencies_ != nullptr) {
    for (gen::PartID p : deleted) dependencies_->EntityDataChanged(entityID_, p);
  }
  return nullptr;
}

}  // namespace omnix::engine
