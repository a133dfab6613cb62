// CustomFields: the event's custom fields as an entity of the engine
// ("CustomFields").
//
// Saving definitions through the wrapper marks every reader of custom fields
// pending for all participants and then tells the registry that field names
// may mean something else (formulas are parsed again and the graph is
// analysed anew); deleting a definition does the latter only. Saving one
// participant's value records the change in the participant's history
// (unless told not to) and marks the readers pending for that participant.
// The table's participant fix-ups run as participant-deleted and
// participant-added listeners.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/records/definitions.h"
#include "model/variant/variant.h"
#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"
#include "omnixserver/pkg/events/engine/dependencies/listeners.h"
#include "omnixserver/pkg/events/engine/table_entity.h"
#include "omnixserver/pkg/events/memdb/customfields/customfields.h"
#include "omnixserver/pkg/events/memdb/gen/part_ids.h"

namespace omnix::memdb {
class MemDB;
}  // namespace omnix::memdb
namespace omnix::history {
class History;
}  // namespace omnix::history
namespace omnix::job {
struct OmnixJob;
}  // namespace omnix::job

namespace omnix::engine {

class CustomFields final : public TableEntity<customfields::CustomFields>,
                           public dependencies::ListenerParticipantDeleted,
                           public dependencies::ListenerParticipantAdded,
                           public std::enable_shared_from_this<CustomFields> {
 public:
  // Use NewCustomFields.
  CustomFields(std::shared_ptr<customfields::CustomFields> table,
               std::shared_ptr<gen::PartIDs> partIDs, std::shared_ptr<history::History> history,
               dependencies::Dependencies& deps);

  // ---- Writes that notify ----

  // Saves the definitions in order and gives their IDs. A refused one ends
  // the run; the definitions saved before it stay saved, and they are
  // notified.
  errors::Result<std::vector<int64_t>> InsertChange(const std::vector<model::CustomField>& records);
  errors::Error Delete(int64_t id);
  // Keeps value as the field's value of participant pid and gives whether it
  // changed. A change of a stored participant (pid above 0) is recorded in
  // the history with the job's user and connection, unless noHistory or no
  // job is given. The readers are marked for the participant whenever the
  // value changed, also when its history entry then fails (that error comes
  // with true).
  errors::Result<bool> SaveValue(gen::PartID pid, int64_t fieldID, const variant::Variant& value,
                                 bool noHistory, const job::OmnixJob* job);

  // ---- Reads and plain operations of the table, unchanged ----
  errors::Result<std::vector<customfields::FieldPtr>> Get() { return table_->Get(); }
  errors::Result<customfields::FieldPtr> GetByID(int64_t id) { return table_->GetByID(id); }
  errors::Result<customfields::FieldPtr> GetByName(std::string_view name) {
    return table_->GetByName(name);
  }
  errors::Result<std::vector<customfields::FieldPtr>> GetByType(model::CustomFieldType t) {
    return table_->GetByType(t);
  }
  errors::Result<std::vector<std::string>> GetNames() { return table_->GetNames(); }
  errors::Result<std::shared_ptr<customfield::ValueStore>> GetValueStore(int64_t id) {
    return table_->GetValueStore(id);
  }
  errors::Error Copy(gen::PartID fromPID, gen::PartID toPID) {
    return table_->Copy(fromPID, toPID);
  }
  errors::Error CopyForDummy(gen::PartID fromPID, gen::PartID toPID) {
    return table_->CopyForDummy(fromPID, toPID);
  }
  void RemoveDummy(gen::PartID pid) { table_->RemoveDummy(pid); }
  errors::Error SetDefaultValues(gen::PartID pid) { return table_->SetDefaultValues(pid); }

  // ---- The table's fix-ups, run as listeners (they notify nothing) ----
  errors::Error OnParticipantDeleted(const gen::PartIDList& pids) override {
    return table_->OnParticipantDeleted(pids);
  }
  errors::Error OnParticipantAdded(gen::PartID pid) override {
    return table_->OnParticipantAdded(pid);
  }

 private:
  friend std::shared_ptr<CustomFields> NewCustomFields(std::shared_ptr<gen::PartIDs> partIDs,
                                                       memdb::MemDB& db,
                                                       dependencies::Dependencies& deps);

  std::shared_ptr<gen::PartIDs> partIDs_;      // record IDs of the history entries
  std::shared_ptr<history::History> history_;  // the participants' change history
};

// The wrapper of the event's custom field table: registers "CustomFields" and
// adds the participant fix-ups to the participant-deleted and
// participant-added lists.
std::shared_ptr<CustomFields> NewCustomFields(std::shared_ptr<gen::PartIDs> partIDs,
                                              memdb::MemDB& db, dependencies::Dependencies& deps);

}  // namespace omnix::engine
