// Participant: one participant of an open event in memory, its record with its
// participant number and the table that holds it.
//
// A Participant that a table holds, or that a reader got from it, never
// changes: the table changes a copy (copy), stores the change and puts the
// copy in place of the held one. Readers may therefore keep and read a
// Participant without any lock. ChangeField changes the record in place and
// is called only on such a fresh copy, or on a temporary participant copy
// (negative number) by its one creator.
//
// ChangeField is the one place where a single field takes a new value: it
// converts and normalises the value for the field, compares it with the
// current one, sets it, and tells the old and new value (for the change
// history) and the store option that writes the column.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "model/date/time.h"
#include "model/records/participant.h"
#include "model/variant/variant.h"
#include "omnixserver/pkg/database/dbmodel/participant.h"
#include "omnixserver/pkg/events/memdb/gen/part_id.h"
#include "omnixserver/pkg/events/memdb/participants/participant/fields.h"

namespace omnix::participant {

// What a participant asks of the table that holds it: the event's rules for
// time stamps and mobile numbers (both from the event's settings).
class Parent {
 public:
  virtual ~Parent() = default;
  // The event's time zone; date-times typed without a zone are read in it.
  virtual date::Location TimeZone() const = 0;
  // The mobile numbers of the text in international form.
  virtual std::string CheckCellPhone(std::string_view text) const = 0;
};

// What ChangeField did.
struct Change {
  bool changed = false;       // the field took a different value
  variant::Variant oldValue;  // the value before, in the field's kind; empty for no field
  variant::Variant newValue;  // the converted value, in the field's kind; empty for no field
  dbmodel::ParticipantUpdateOption option;  // writes the column; empty when none
};

class Participant {
 public:
  // Holds the record under the number. The parent must outlive every
  // ChangeField call; reading needs no parent.
  Participant(model::Participant data, gen::PartID pid, const Parent* parent);
  ~Participant();
  Participant(const Participant&) = delete;
  Participant& operator=(const Participant&) = delete;

  // A new Participant around a copy of the record, with the same number and
  // parent and an empty search-name cache.
  std::shared_ptr<Participant> copy() const;

  // The whole record (read-only).
  const model::Participant& Record() const { return data; }
  // Moves the record out of a participant nobody else sees (a new record
  // being filled); the participant is left without values.
  model::Participant TakeRecord() { return std::move(data); }
  // The participant number; negative for a temporary copy.
  gen::PartID PID() const { return pid; }

  int64_t ID() const { return data.ID; }
  int64_t Bib() const { return data.Bib; }
  const std::string& ForeignKey() const { return data.ForeignKey; }
  const std::string& Transponder1() const { return data.Transponder1; }
  const std::string& Transponder2() const { return data.Transponder2; }
  const std::string& RegNo() const { return data.RegNo; }
  const std::string& Title() const { return data.Title; }
  const std::string& Lastname() const { return data.Lastname; }
  const std::string& Firstname() const { return data.Firstname; }
  const std::string& Sex() const { return data.Sex; }
  date::Date DateOfBirth() const { return data.DateOfBirth; }
  const std::string& Street() const { return data.Street; }
  const std::string& ZIP() const { return data.ZIP; }
  const std::string& City() const { return data.City; }
  const std::string& State2() const { return data.State2; }
  const std::string& Country() const { return data.Country; }
  const std::string& Nation() const { return data.Nation; }
  int64_t AgeGroup1() const { return data.AgeGroup1; }
  int64_t AgeGroup2() const { return data.AgeGroup2; }
  int64_t AgeGroup3() const { return data.AgeGroup3; }
  const std::string& Club() const { return data.Club; }
  int64_t Contest() const { return data.Contest; }
  int64_t Status() const { return data.Status; }
  int64_t Booleans() const { return data.Booleans; }
  decimal::Decimal PaidEntryFee() const { return data.PaidEntryFee; }
  const std::string& Phone() const { return data.Phone; }
  const std::string& CellPhone() const { return data.CellPhone; }
  int64_t SendSMS() const { return data.SendSMS; }
  const std::string& Email() const { return data.Email; }
  const std::string& AccountNo() const { return data.AccountNo; }
  const std::string& BranchNo() const { return data.BranchNo; }
  const std::string& Bankname() const { return data.Bankname; }
  const std::string& AccountOwner() const { return data.AccountOwner; }
  const std::string& IBAN() const { return data.IBAN; }
  const std::string& BIC() const { return data.BIC; }
  const std::string& SEPAMandate() const { return data.SEPAMandate; }
  const std::string& Comment() const { return data.Comment; }
  const datetime::DateTime& Created() const { return data.Created; }
  const datetime::DateTime& Modified() const { return data.Modified; }
  const datetime::DateTime& Uploaded() const { return data.Uploaded; }
  const std::string& CreatedBy() const { return data.CreatedBy; }
  int64_t ForeignID() const { return data.ForeignID; }
  const std::string& OPJSON() const { return data.OPJSON; }
  const std::string& License() const { return data.License; }
  int64_t GroupRegPos() const { return data.GroupRegPos; }
  int64_t GroupID() const { return data.GroupID; }
  // The stored password hash (see EncryptPassword).
  const std::string& Password() const { return data.Password; }
  const std::string& Voucher() const { return data.Voucher; }
  const std::string& Language() const { return data.Language; }

  // First name, a blank and last name, lower-cased and folded for tolerant
  // search (ReplaceForSmartSearch). Computed on first use and kept; several
  // readers may ask at once.
  const std::string& SmartSearchName() const;

  // The password hash of this participant: MD5 of the record ID in decimal,
  // "_" and the password, as 32 upper-case hex digits. The record ID is part
  // of the input so that equal passwords of two participants hash apart; the
  // form is fixed because hashes stored in event files and compared by the
  // formula function encryptPassword must keep matching.
  std::string EncryptPassword(std::string_view password) const;

  // Sets one field to the value converted for it (see the field table in the
  // source). FldID, FldPID and numbers without a field change nothing and give
  // no values. The bib never gives an option: only the table writes bibs,
  // because it keeps the bib index in step.
  Change ChangeField(SubField field, const variant::Variant& value);

 private:
  // Drops the search-name cache (only on a copy nobody else sees).
  void resetSmartSearchName();

  model::Participant data;  // the participant's fields
  gen::PartID pid;          // participant number; negative for a temporary copy
  // Cache of SmartSearchName; null until first use. Filled once by whichever
  // reader comes first (the others take the winner's text), freed with the
  // participant.
  mutable std::atomic<const std::string*> smartSearchName{nullptr};
  const Parent* parent;  // the table; gives time zone and mobile number rule; not owned
};

// A new Participant around the record under the number, with an empty cache.
std::shared_ptr<Participant> newParticipantFromModel(model::Participant record, gen::PartID pid,
                                                     const Parent* parent);

}  // namespace omnix::participant
