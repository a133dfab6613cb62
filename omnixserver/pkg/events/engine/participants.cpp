#include "omnixserver/pkg/events/engine/participants.h"

#include <string>
#include <utility>

#include "omnixserver/pkg/events/memdb/gen/tables.h"
#include "omnixserver/pkg/events/memdb/memdb.h"

namespace omnix::engine {

Participants::Participants(std::shared_ptr<participants::Participants> table,
                           dependencies::Dependencies& deps)
    : TableEntity(std::move(table), deps) {}

errors::Result<gen::PartID> Participants::AddModel(std::shared_ptr<model::Participant> rec) {
  auto [pid, err] = table_->Add(std::move(rec));
  if (err) return {0, err};
  // The participant-added listeners (indexes, rankings, splits, ...) take
  // the new participant in themselves, so nothing is marked.
  return {pid, listeners().ParticipantAdded(pid)};
}

errors::Result<gen::PartID> Participants::AddWithReservedID(int64_t reservedID, int64_t bib,
                                                            int64_t contest,
                                                            std::string_view createdBy) {
  auto [rec, err] = table_->NewParticipantModel();
  if (err) return {0, err};
  rec->Bib = bib;
  rec->Contest = contest;
  rec->CreatedBy = std::string(createdBy);
  rec->ID = reservedID;
  return AddModel(std::move(rec));
}

errors::Result<gen::PartID> Participants::Add(int64_t bib, int64_t contest,
                                              std::string_view createdBy) {
  return AddWithReservedID(0, bib, contest, createdBy);
}

errors::Error Participants::Delete(const gen::PartIDList& pids) {
  if (pids.empty()) return errors::New("no pids given", errors::ErrNo(gen::kErrNoBadRequest));
  if (errors::Error err = table_->Delete(pids)) return err;
  return listeners().ParticipantDeleted(pids);
}

errors::Error Participants::DeleteAll() {
  if (errors::Error err = table_->DeleteAll()) return err;
  return listeners().ParticipantDeleted(gen::PartIDList{});
}

errors::Error Participants::UpdateParticipant(gen::PartID pid,
                                              const participants::FieldChanges& changes,
                                              bool noHistory, bool force,
                                              const job::OmnixJob& job) {
  auto [changed, err] = table_->UpdateParticipant(pid, changes, noHistory, force, job);
  if (err) return err;
  if (!changed) return nullptr;
  deps_.EntityDataChanged(entityID_, pid);
  return listeners().ParticipantUpdated(pid);
}

errors::Result<std::shared_ptr<Participants>> NewParticipants(memdb::MemDB& db,
                                                              dependencies::Dependencies& deps) {
  auto p = std::make_shared<Participants>(db.Participants(), deps);
  p->registerEntity("Participants", p);
  return {std::move(p), nullptr};
}

}  // namespace omnix::engine
