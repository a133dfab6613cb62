#include "omnixserver/pkg/events/engine/customfields.h"

#include <utility>

#include "omnixbase/job/job.h"
#include "omnixserver/pkg/events/memdb/history/history.h"
#include "omnixserver/pkg/events/memdb/memdb.h"

namespace omnix::engine {

CustomFields::CustomFields(std::shared_ptr<customfields::CustomFields> table,
                           std::shared_ptr<gen::PartIDs> partIDs,
                           std::shared_ptr<history::History> history,
                           dependencies::Dependencies& deps)
    : TableEntity(std::move(table), deps),
      partIDs_(std::move(partIDs)),
      history_(std::move(history)) {}

errors::Result<std::vector<int64_t>> CustomFields::InsertChange(
    const std::vector<model::CustomField>& records) {
  auto [ids, err] = table_->InsertChange(records);
  // The definitions saved before a refused one stay saved: formulas must
  // learn of them like of a complete save.
  if (!ids.empty() || !err) {
    dataChanged();
    deps_.FieldMeaningsChanged();
  }
  return {std::move(ids), err};
}

errors::Error CustomFields::Delete(int64_t id) {
  if (errors::Error err = table_->Delete(id)) return err;
  deps_.FieldMeaningsChanged();
  return nullptr;
}

errors::Result<bool> CustomFields::SaveValue(gen::PartID pid, int64_t fieldID,
                                             const variant::Variant& value, bool noHistory,
                                             const job::OmnixJob* job) {
  auto [store, err] = table_->GetValueStore(fieldID);
  if (err) return {false, err};
  customfield::SaveResult saved = store->SaveValue(pid, value);
  if (saved.err) return {false, saved.err};
  if (!saved.changed) return {false, nullptr};
  // The value is kept whatever becomes of its history entry, so its readers
  // hear of it in any case.
  deps_.EntityDataChanged(entityID_, pid);
  if (noHistory || job == nullptr || pid <= 0) return {true, nullptr};
  auto [recordID, idErr] = partIDs_->IDByPID(pid);
  if (idErr) return {true, idErr};
  return {true, history_->Add(recordID, fieldID, saved.oldValue, saved.newValue,
                              job->UserNameForHistory, job->ConnectionName)};
}

std::shared_ptr<CustomFields> NewCustomFields(std::shared_ptr<gen::PartIDs> partIDs,
                                              memdb::MemDB& db, dependencies::Dependencies& deps) {
  auto c =
      std::make_shared<CustomFields>(db.CustomFields(), std::move(partIDs), db.History(), deps);
  c->registerEntity("CustomFields", c);
  deps.Listeners().AddParticipantDeletedListener(c);
  deps.Listeners().AddParticipantAddedListener(c);
  return c;
}

}  // namespace omnix::engine
