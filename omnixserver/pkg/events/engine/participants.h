// Participants: the event's participants as an entity of the engine
// ("Participants").
//
// Calculated entities name participant data as an input through this
// entity. Adding a participant through the wrapper fires participant-added
// (the listeners take the new participant in; nothing is marked); changing
// one marks every reader of participant data pending for that participant
// and fires participant-updated; deleting fires participant-deleted (an
// empty list: all of them). A change that the table refuses, or an update
// that changes nothing, notifies nothing. All other table operations pass
// through unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "lib/log/errors/errors.h"
#include "model/records/participant.h"
#include "model/variant/variant.h"
#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"
#include "omnixserver/pkg/events/engine/table_entity.h"
#include "omnixserver/pkg/events/memdb/participants/participants.h"

namespace omnix::memdb {
class MemDB;
}  // namespace omnix::memdb
namespace omnix::job {
struct OmnixJob;
}  // namespace omnix::job

namespace omnix::engine {

class Participants final : public TableEntity<participants::Participants>,
                           public std::enable_shared_from_this<Participants> {
 public:
  // Use NewParticipants.
  Participants(std::shared_ptr<participants::Participants> table, dependencies::Dependencies& deps);

  // ---- Writes that notify ----

  // Stores the record as a new participant (see the table's Add: a missing
  // record, a bib outside 1 to 999999999 or in use are refused, -400) and
  // fires participant-added. 0 with the table's error; the new number with
  // a listener's error.
  errors::Result<gen::PartID> AddModel(std::shared_ptr<model::Participant> rec);
  // A new record with the event's defaults, the bib, contest and creator
  // given, under the reserved record ID (0: the event file assigns one),
  // added as AddModel.
  errors::Result<gen::PartID> AddWithReservedID(int64_t reservedID, int64_t bib, int64_t contest,
                                                std::string_view createdBy);
  // AddWithReservedID with no reserved ID.
  errors::Result<gen::PartID> Add(int64_t bib, int64_t contest, std::string_view createdBy);
  // "no pids given" (-400) for an empty list; else deletes the participants
  // and fires participant-deleted with the list.
  errors::Error Delete(const gen::PartIDList& pids);
  // Deletes every participant and fires participant-deleted with an empty
  // list.
  errors::Error DeleteAll();
  // Applies the field changes (see the table). When something changed, marks
  // the readers of participant data for pid and fires participant-updated.
  errors::Error UpdateParticipant(gen::PartID pid, const participants::FieldChanges& changes,
                                  bool noHistory, bool force, const job::OmnixJob& job);

  // ---- Reads and plain operations of the table, unchanged ----
  errors::Result<std::shared_ptr<const model::Participant>> Get(gen::PartID pid) {
    return table_->Get(pid);
  }
  errors::Result<int64_t> BibByPID(gen::PartID pid) { return table_->BibByPID(pid); }
  errors::Result<int64_t> IDByPID(gen::PartID pid) { return table_->IDByPID(pid); }
  // Notifies nothing (see the table).
  errors::Result<int64_t> ChangeBib(gen::PartID pid, const variant::Variant& value, bool noHistory,
                                    const job::OmnixJob& job) {
    return table_->ChangeBib(pid, value, noHistory, job);
  }
  int64_t Count() const { return table_->Count(); }
  int64_t CountDummies(int64_t contest, std::string_view stopAtRegID) {
    return table_->CountDummies(contest, stopAtRegID);
  }
  gen::PartIDList GetDummyPIDs(gen::PartID maxDummyPID) {
    return table_->GetDummyPIDs(maxDummyPID);
  }
  errors::Result<std::shared_ptr<participant::Participant>> GetDummyRecord(
      gen::PartID copyOfPID, std::string_view rndKey) {
    return table_->GetDummyRecord(copyOfPID, rndKey);
  }
  void RemoveDummies(std::string_view rndKey) { table_->RemoveDummies(rndKey); }
  errors::Result<int64_t> MaxRegNo() { return table_->MaxRegNo(); }
  errors::Result<std::shared_ptr<model::Participant>> NewParticipantModel() {
    return table_->NewParticipantModel();
  }
  errors::Result<participants::Participants::NewParticipantDefaults> NewParticipantSettings() {
    return table_->NewParticipantSettings();
  }
  std::shared_ptr<model::Participant> NewParticipantModel(
      const participants::Participants::NewParticipantDefaults& defaults) {
    return table_->NewParticipantModel(defaults);
  }
  std::pair<gen::PartID, bool> PIDByBib(int64_t bib) const { return table_->PIDByBib(bib); }
  std::pair<gen::PartID, bool> PIDByID(int64_t id) const { return table_->PIDByID(id); }
  errors::Result<participants::ParticipantPtr> ParticipantByPID(gen::PartID pid) {
    return table_->ParticipantByPID(pid);
  }
  errors::Result<std::vector<participants::ParticipantPtr>> ParticipantsByPIDs(
      const gen::PartIDList& pids) {
    return table_->ParticipantsByPIDs(pids);
  }
  errors::Result<int64_t> ReserveID() { return table_->ReserveID(); }
  errors::Error ResetIDs() { return table_->ResetIDs(); }

 private:
  friend errors::Result<std::shared_ptr<Participants>> NewParticipants(
      memdb::MemDB& db, dependencies::Dependencies& deps);
};

// The wrapper of the event's participant table, registered as
// "Participants". The error is always none.
errors::Result<std::shared_ptr<Participants>> NewParticipants(memdb::MemDB& db,
                                                              dependencies::Dependencies& deps);

}  // namespace omnix::engine
