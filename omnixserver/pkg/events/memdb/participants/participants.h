// Participants: the participants of one open event in memory.
//
// Every participant of the event file is held under its participant number
// (PartID) in a locked Array that reads all rows on first use and drops them
// after kCacheTime without use. Beside the rows the table keeps the event's
// two number indexes (bib to number, record ID to number, both in PartIDs) in
// step; they are filled once when the table is built and live on while the
// rows are unloaded, so lookups between bib, record ID and number never load
// rows.
//
// Writes go to the event file first and change memory only when the file
// took them. A held Participant is never changed: a change builds a copy,
// stores it and puts it in place, so whatever a reader got stays valid and
// unchanged. Every write holds the container's exclusive lock from reading
// the participant to replacing it, so two updates of one participant (even of
// different fields) never lose each other's change.
//
// Temporary participant copies ("dummies") live beside the rows under
// negative numbers; they are never stored, never indexed and never counted
// (see the Dummy section below).
//
// Lock order: the container's lock, then the bib index, then the record-ID
// index; tables that this one reads (settings, custom fields) after the
// container. The dummy list's lock is never held together with the
// container's lock: a negative number is looked up in the dummy list alone.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/helpers/rwlock.h"
#include "lib/log/errors/errors.h"
#include "model/records/participant.h"
#include "model/variant/variant.h"
#include "omnixserver/pkg/database/connection.h"
#include "omnixserver/pkg/events/memdb/gen/locked/array.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"
#include "omnixserver/pkg/events/memdb/gen/part_id.h"
#include "omnixserver/pkg/events/memdb/gen/part_ids.h"
#include "omnixserver/pkg/events/memdb/participants/participant/participant.h"

namespace omnix::settings {
class Settings;
}  // namespace omnix::settings
namespace omnix::history {
class History;
}  // namespace omnix::history
namespace omnix::customfields {
class CustomFields;
}  // namespace omnix::customfields
namespace omnix::job {
struct OmnixJob;
}  // namespace omnix::job
namespace omnix::learners {
class NameProcessor;
class AddressProcessor;
}  // namespace omnix::learners

namespace omnix::participants {

// The largest valid bib; a valid bib lies in 1 to MaxBib.
inline constexpr int64_t MaxBib = participant::MaxBib;
// Rows stay in memory this long after their last use.
inline constexpr std::chrono::seconds kCacheTime{1500};
// Participant numbers are dense from 1, so the container stays a plain array
// unless numbers reach this and are sparse (see locked::Array).
inline constexpr gen::PartID kMinKeyForMap = 100'000;
// Bit of Booleans set on new participants when "PartEntryFeeDefault" is true.
inline constexpr int64_t kBoolEntryFee = int64_t{1} << 26;
// Bit of Booleans set on new participants when "PartCertificateDefault" is true.
inline constexpr int64_t kBoolCertificate = int64_t{1} << 24;
// A dummy with a key lives until its creator removes it, or this long when
// the creator never does (a registration that was abandoned).
inline constexpr std::chrono::seconds kKeyedDummyLifetime{600};
// A dummy without a key serves one evaluation and lives this long.
inline constexpr std::chrono::seconds kKeylessDummyLifetime{10};

using ParticipantPtr = std::shared_ptr<const participant::Participant>;
using ParticipantArray = locked::Array<ParticipantPtr, gen::PartID>;
// Field changes of UpdateParticipant, applied in ascending field number.
using FieldChanges = std::map<participant::SubField, variant::Variant>;

// A temporary participant: a copy of a stored one, or a new one with the
// defaults of a new record, under a negative number. Never stored.
struct Dummy {
  std::shared_ptr<participant::Participant> Participant;  // the record under the negative number
  std::string rndKey;  // the key its creator finds and removes it by; empty = none
  std::chrono::system_clock::time_point dummyCreated;  // server clock at creation
};

class Participants : public participant::Parent {
 public:
  // Use NewParticipants, which also fills the indexes.
  Participants(std::shared_ptr<gen::PartIDs> partIDs, std::shared_ptr<database::Connection> db,
               std::shared_ptr<gen::LogAugmentor> la, std::shared_ptr<settings::Settings> settings,
               std::shared_ptr<history::History> history,
               std::shared_ptr<customfields::CustomFields> customFields);
  ~Participants() override;
  Participants(const Participants&) = delete;
  Participants& operator=(const Participants&) = delete;

  // ---- Records ----

  // A record with the event's defaults (creation time now, country and nation
  // from "EventCountry" unless "PartProposeCountryNation" says no, the entry
  // fee and certificate bits of Booleans from their settings). Stores
  // nothing; the caller fills bib, contest and creator and calls Add.
  errors::Result<std::shared_ptr<model::Participant>> NewParticipantModel();

  // The settings NewParticipantModel takes its defaults from, read once for
  // callers that create many participants in one go.
  struct NewParticipantDefaults {
    std::string country;       // country and nation; empty when not proposed
    bool entryFee = false;     // the entry fee bit of Booleans
    bool certificate = false;  // the certificate bit of Booleans
  };
  errors::Result<NewParticipantDefaults> NewParticipantSettings();
  // NewParticipantModel with defaults read before; the creation time is now.
  std::shared_ptr<model::Participant> NewParticipantModel(const NewParticipantDefaults& defaults);

  // The held record of the participant; "pid not found" (-400).
  errors::Result<std::shared_ptr<const model::Participant>> Get(gen::PartID pid);

  // Stores a new participant (record ID 0, or one from ReserveID) and gives
  // its new number. Refuses a missing record ("item must be set"), a bib
  // outside 1 to MaxBib and a bib in use (all -400). The record's ID and
  // GroupID become the new record ID (every participant starts as its own
  // group), also in the caller's record.
  errors::Result<gen::PartID> Add(std::shared_ptr<model::Participant> rec);

  // A new record ID that the event file will not issue again; memory is not
  // touched.
  errors::Result<int64_t> ReserveID();
  // Lets the event file issue record IDs from the largest one in use again.
  errors::Error ResetIDs();

  // Deletes the participants (and their custom values, history, times, raw
  // data and overwrite values) from the file and from memory. An empty list
  // does nothing; a number without a stored participant fails with "pid not
  // found" (-400) before anything is deleted.
  errors::Error Delete(const gen::PartIDList& pids);
  // Deletes every participant. Numbers are not issued again.
  errors::Error DeleteAll();

  // Gives the participant the bib read from value and records the change in
  // the history unless noHistory. The current bib comes back at once when it
  // equals the new one; otherwise a bib outside 1 to MaxBib or held by
  // another participant ("Bib existing") is refused (-400). A failing history
  // entry is returned, the bib stays changed. Does not touch Modified.
  errors::Result<int64_t> ChangeBib(gen::PartID pid, const variant::Variant& value, bool noHistory,
                                    const job::OmnixJob& job);

  // Applies the field changes to the participant, in ascending field number.
  // A bib change is written and recorded at once, as ChangeBib does; all
  // other changed fields are written afterwards together with a new Modified
  // in one store write, then recorded in the history (unless noHistory) and
  // handed to the name and address learners. With no field changed and force
  // not set nothing is written and the result is false; force stamps
  // Modified all the same (for data of the participant kept outside the
  // record). A failing history entry is returned; the change stays.
  errors::Result<bool> UpdateParticipant(gen::PartID pid, const FieldChanges& changes,
                                         bool noHistory, bool force, const job::OmnixJob& job);

  // The fields of a record the name and address learners look at.
  struct LearnerFields {
    std::string_view firstname, sex, zip, city, country;
  };
  // What a change of a record from before to after teaches the learners: a
  // changed first name with its (non-empty) sex, a changed address without
  // placeholders ('_') in ZIP or city.
  struct Lessons {
    bool name = false, address = false;
    bool any() const { return name || address; }
  };
  static Lessons LessonsOf(const LearnerFields& before, const LearnerFields& after);
  // Hands the lessons of after to the learners.
  void Teach(const LearnerFields& after, Lessons lessons);

  // ---- Lookups ----

  // The participant (a dummy for a negative number); "pid <n> not found".
  errors::Result<ParticipantPtr> ParticipantByPID(gen::PartID pid);
  // One entry per number, null where the number has no participant.
  errors::Result<std::vector<ParticipantPtr>> ParticipantsByPIDs(const gen::PartIDList& pids);
  // The numbers of a bib and of a record ID; never load rows.
  std::pair<gen::PartID, bool> PIDByBib(int64_t bib) const;
  std::pair<gen::PartID, bool> PIDByID(int64_t id) const;
  // Through ParticipantByPID; 0 with its error.
  errors::Result<int64_t> BibByPID(gen::PartID pid);
  errors::Result<int64_t> IDByPID(gen::PartID pid);
  // The number of bibs in the bib index; never loads rows.
  int64_t Count() const;
  // The largest registration number read as a whole number (texts that are
  // no number count 0), at least 0.
  errors::Result<int64_t> MaxRegNo();

  // ---- Dummies ----
  //
  // Slot i of the dummy list holds the dummy with number -i (slot 0 unused).
  // A freed slot is reused by the next dummy; when no dummy is left the list
  // is dropped and numbering starts again at -1. A dummy's custom field
  // values live in the custom fields' dummy values under its number.

  // A new dummy: a copy of participant copyOfPID (record ID, bib and custom
  // values included), or with copyOfPID 0 a new record with the event's
  // defaults and the custom fields' defaults. A non-empty rndKey first clears
  // stale dummies and then reuses the slot of a dummy with the same key.
  // "invalid copyOfPID" for a negative copyOfPID.
  errors::Result<std::shared_ptr<participant::Participant>> GetDummyRecord(gen::PartID copyOfPID,
                                                                           std::string_view rndKey);
  // Removes the dummies with key rndKey, keyed dummies older than
  // kKeyedDummyLifetime when rndKey is empty, and keyless dummies older than
  // kKeylessDummyLifetime.
  void RemoveDummies(std::string_view rndKey);
  // The number of keyed dummies of the contest (0 or less: of all contests),
  // in slot order up to the first whose key begins with stopAtRegID (when
  // not empty), which is not counted.
  int64_t CountDummies(int64_t contest, std::string_view stopAtRegID);
  // The numbers of the keyed dummies in slot order (-1, -2, ...), down to
  // maxDummyPID when that is negative.
  gen::PartIDList GetDummyPIDs(gen::PartID maxDummyPID);

  // ---- The container ----

  template <class Fn>
  errors::Error Read(Fn&& fn) {
    return array_->Read(std::forward<Fn>(fn));
  }
  template <class Fn>
  errors::Error Write(Fn&& fn) {
    return array_->Write(std::forward<Fn>(fn));
  }
  void ReduceMem() { array_->ReduceMem(); }
  bool IsLoaded() const { return array_->IsLoaded(); }

  // ---- What the held participants ask of their table ----

  date::Location TimeZone() const override;
  std::string CheckCellPhone(std::string_view text) const override;

 private:
  friend errors::Result<std::shared_ptr<Participants>> NewParticipants(
      std::shared_ptr<gen::PartIDs> partIDs, std::shared_ptr<database::Connection> db,
      std::shared_ptr<gen::LogAugmentor> la, std::shared_ptr<settings::Settings> settings,
      std::shared_ptr<history::History> history,
      std::shared_ptr<customfields::CustomFields> customFields);
  friend struct ParticipantsTestPeer;

  using Reader = locked::ArrayReader<ParticipantPtr, gen::PartID>;
  using Writer = locked::ArrayWriter<ParticipantPtr, gen::PartID>;

  errors::Error loadIndexes();
  locked::ArrayLoad<ParticipantPtr, gen::PartID> loader();
  // A participant of the container (never a dummy), inside a Read or Write.
  static std::pair<ParticipantPtr, bool> storedByPID(const Reader& r, gen::PartID pid);
  // The dummy with the negative number, under the dummy list's shared lock.
  std::pair<ParticipantPtr, bool> dummyByPID(gen::PartID pid) const;
  // ChangeBib's work inside the caller's Write: the bib change, its store
  // write, memory and index, and its history entry.
  errors::Result<int64_t> changeBibLocked(Writer& w, gen::PartID pid, const variant::Variant& value,
                                          bool noHistory, const job::OmnixJob& job);
  // Now in the event's time zone, to the millisecond.
  datetime::DateTime stamp() const;
  // Removes dummies by rndKey and age; dummiesMux_ held exclusively.
  void removeDummiesLocked(std::string_view rndKey);

  std::unique_ptr<ParticipantArray> array_;       // the participants by number
  std::vector<std::optional<Dummy>> dummies_;     // slot i: the dummy numbered -i; slot 0 unused
  mutable helpers::RWLock dummiesMux_;            // guards dummies_
  std::shared_ptr<database::Connection> db_;      // the event file
  std::shared_ptr<gen::LogAugmentor> la_;         // adds the event ID to log lines and errors
  std::shared_ptr<settings::Settings> settings_;  // time zone, phone rule, defaults of new records
  std::shared_ptr<history::History> history_;     // the change history
  std::shared_ptr<customfields::CustomFields> customFields_;  // custom values of the dummies
  std::shared_ptr<gen::PartIDs> partIDs_;       // number space with bib and record-ID index
  learners::NameProcessor* nameLearner_;        // gets changed first names with their sex
  learners::AddressProcessor* addressLearner_;  // gets changed ZIP, city and country
};

// Builds the table and fills the two indexes from the (ID, Bib) list of the
// event file, numbering the participants 1, 2, 3 ... in the file's order. The
// rows themselves load on first use. A failing read of the list is returned
// and no table is made.
errors::Result<std::shared_ptr<Participants>> NewParticipants(
    std::shared_ptr<gen::PartIDs> partIDs, std::shared_ptr<database::Connection> db,
    std::shared_ptr<gen::LogAugmentor> la, std::shared_ptr<settings::Settings> settings,
    std::shared_ptr<history::History> history,
    std::shared_ptr<customfields::CustomFields> customFields);

}  // namespace omnix::participants
