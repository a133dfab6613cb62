// The participants table of the event file: its row record, the two
// conversions, the columns the operations read and write, and the columns a
// partial update may write. The operations are in participants_queries.cpp.
//
// Storage forms of the participant's fields:
//   DateOfBirth            the instant at 00:00 UTC of the day (the zero
//                          instant for no date), as date-time text
//   Created, Modified,     the instant as held, in its own offset, or the
//   Uploaded               zero instant 0001-01-01 00:00:00+00:00 for a zero
//                          date-time; read back with the has-zone flag set
//   PaidEntryFee           the raw integer of the Decimal (12.50 is 125000)
//   State2                 the column State
// A date-time text that fits none of the readable forms (such as the
// schema's default "0000-00-00") reads as the zero instant.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/date/time.h"
#include "model/records/participant.h"
#include "omnixserver/pkg/database/dbmodel/participant.h"
#include "omnixserver/pkg/database/sqlite/accessor.h"

namespace omnix::sqlite {

// One row of participants in storage form; one field per column, named
// after the column.
struct participantSQL {
  int64_t ID = 0;            // record ID
  int64_t Bib = 0;           // bib number
  std::string ForeignKey;    // key in another system
  std::string Transponder1;  // first transponder code
  std::string Transponder2;  // second transponder code
  std::string RegNo;         // registration number
  std::string Title;         // title
  std::string Lastname;      // last name
  std::string Firstname;     // first name
  std::string Sex;           // sex letter
  date::Time DateOfBirth;    // 00:00 UTC of the day, or the zero instant
  std::string Street;        // street
  std::string ZIP;           // postcode
  std::string City;          // city
  std::string State;         // state or province (State2 of the record)
  std::string Country;       // country of residence
  std::string Nation;        // nationality
  int64_t AgeGroup1 = 0;     // first age group ID
  int64_t AgeGroup2 = 0;     // second age group ID
  int64_t AgeGroup3 = 0;     // third age group ID
  std::string Club;          // club
  int64_t Contest = 0;       // contest ID
  int64_t Status = 0;        // status code
  int64_t Booleans = 0;      // flag bits
  int64_t PaidEntryFee = 0;  // amount paid, raw decimal (x 10000)
  std::string Phone;         // phone
  std::string CellPhone;     // mobile phone
  int64_t SendSMS = 0;       // text messages wanted
  std::string Email;         // e-mail address
  std::string AccountNo;     // bank account number
  std::string BranchNo;      // bank branch number
  std::string Bankname;      // bank name
  std::string AccountOwner;  // account holder
  std::string Comment;       // comment
  date::Time Created;        // when the record was created, or the zero instant
  date::Time Modified;       // last change, or the zero instant
  date::Time Uploaded;       // upload time, or the zero instant
  int64_t ForeignID = 0;     // numeric ID in another system
  std::string OPJSON;        // JSON of the online payments
  std::string IBAN;          // IBAN
  std::string BIC;           // BIC
  std::string License;       // licence number
  int64_t GroupRegPos = 0;   // position within a group registration
  std::string CreatedBy;     // who created the record
  std::string SEPAMandate;   // SEPA mandate reference
  std::string Password;      // password, exactly as the record holds it
  std::string Voucher;       // voucher code used
  int64_t GroupID = 0;       // record ID of the group's first participant
  std::string Language;      // preferred language

  // A new Participant from the row; the row's texts are moved into it.
  model::Participant model() &&;
};

// The row of a participant.
participantSQL newParticipantSQL(const model::Participant& p);

// The storage form of a date of birth: no date and both zero dates give the
// zero instant, any other date 00:00 UTC of its day.
date::Time participantDateToSQL(const date::Date& d);
// The storage form of Created, Modified and Uploaded: the zero instant for a
// date-time that counts as zero, otherwise the instant as held.
date::Time participantDateTimeToSQL(const datetime::DateTime& dt);

// Hands the storage form of every column of p to f as f(member, value), in
// the order of kParticipantColumns: member is the field of participantSQL
// that holds the column, and a text is the record's own (not a copy).
template <class F>
void ForEachParticipantColumn(const model::Participant& p, F&& f) {
  f(&participantSQL::ID, p.ID);
  f(&participantSQL::Bib, p.Bib);
  f(&participantSQL::ForeignKey, p.ForeignKey);
  f(&participantSQL::Transponder1, p.Transponder1);
  f(&participantSQL::Transponder2, p.Transponder2);
  f(&participantSQL::RegNo, p.RegNo);
  f(&participantSQL::Title, p.Title);
  f(&participantSQL::Lastname, p.Lastname);
  f(&participantSQL::Firstname, p.Firstname);
  f(&participantSQL::Sex, p.Sex);
  f(&participantSQL::DateOfBirth, participantDateToSQL(p.DateOfBirth));
  f(&participantSQL::Street, p.Street);
  f(&participantSQL::ZIP, p.ZIP);
  f(&participantSQL::City, p.City);
  f(&participantSQL::State, p.State2);
  f(&participantSQL::Country, p.Country);
  f(&participantSQL::Nation, p.Nation);
  f(&participantSQL::AgeGroup1, p.AgeGroup1);
  f(&participantSQL::AgeGroup2, p.AgeGroup2);
  f(&participantSQL::AgeGroup3, p.AgeGroup3);
  f(&participantSQL::Club, p.Club);
  f(&participantSQL::Contest, p.Contest);
  f(&participantSQL::Status, p.Status);
  f(&participantSQL::Booleans, p.Booleans);
  f(&participantSQL::PaidEntryFee, p.PaidEntryFee.raw);
  f(&participantSQL::Phone, p.Phone);
  f(&participantSQL::CellPhone, p.CellPhone);
  f(&participantSQL::SendSMS, p.SendSMS);
  f(&participantSQL::Email, p.Email);
  f(&participantSQL::AccountNo, p.AccountNo);
  f(&participantSQL::BranchNo, p.BranchNo);
  f(&participantSQL::Bankname, p.Bankname);
  f(&participantSQL::AccountOwner, p.AccountOwner);
  f(&participantSQL::Comment, p.Comment);
  f(&participantSQL::Created, participantDateTimeToSQL(p.Created));
  f(&participantSQL::Modified, participantDateTimeToSQL(p.Modified));
  f(&participantSQL::Uploaded, participantDateTimeToSQL(p.Uploaded));
  f(&participantSQL::ForeignID, p.ForeignID);
  f(&participantSQL::OPJSON, p.OPJSON);
  f(&participantSQL::IBAN, p.IBAN);
  f(&participantSQL::BIC, p.BIC);
  f(&participantSQL::License, p.License);
  f(&participantSQL::GroupRegPos, p.GroupRegPos);
  f(&participantSQL::CreatedBy, p.CreatedBy);
  f(&participantSQL::SEPAMandate, p.SEPAMandate);
  f(&participantSQL::Password, p.Password);
  f(&participantSQL::Voucher, p.Voucher);
  f(&participantSQL::GroupID, p.GroupID);
  f(&participantSQL::Language, p.Language);
}

// The 49 columns in the order of every statement: the loads read all of
// them, the create-or-update writes all but ID.
inline constexpr std::array<Column<participantSQL>, 49> kParticipantColumns = {{
    {"ID", &participantSQL::ID},
    {"Bib", &participantSQL::Bib},
    {"ForeignKey", &participantSQL::ForeignKey},
    {"Transponder1", &participantSQL::Transponder1},
    {"Transponder2", &participantSQL::Transponder2},
    {"RegNo", &participantSQL::RegNo},
    {"Title", &participantSQL::Title},
    {"Lastname", &participantSQL::Lastname},
    {"Firstname", &participantSQL::Firstname},
    {"Sex", &participantSQL::Sex},
    {"DateOfBirth", &participantSQL::DateOfBirth},
    {"Street", &participantSQL::Street},
    {"ZIP", &participantSQL::ZIP},
    {"City", &participantSQL::City},
    {"State", &participantSQL::State},
    {"Country", &participantSQL::Country},
    {"Nation", &participantSQL::Nation},
    {"AgeGroup1", &participantSQL::AgeGroup1},
    {"AgeGroup2", &participantSQL::AgeGroup2},
    {"AgeGroup3", &participantSQL::AgeGroup3},
    {"Club", &participantSQL::Club},
    {"Contest", &participantSQL::Contest},
    {"Status", &participantSQL::Status},
    {"Booleans", &participantSQL::Booleans},
    {"PaidEntryFee", &participantSQL::PaidEntryFee},
    {"Phone", &participantSQL::Phone},
    {"CellPhone", &participantSQL::CellPhone},
    {"SendSMS", &participantSQL::SendSMS},
    {"Email", &participantSQL::Email},
    {"AccountNo", &participantSQL::AccountNo},
    {"BranchNo", &participantSQL::BranchNo},
    {"Bankname", &participantSQL::Bankname},
    {"AccountOwner", &participantSQL::AccountOwner},
    {"Comment", &participantSQL::Comment},
    {"Created", &participantSQL::Created},
    {"Modified", &participantSQL::Modified},
    {"Uploaded", &participantSQL::Uploaded},
    {"ForeignID", &participantSQL::ForeignID},
    {"OPJSON", &participantSQL::OPJSON},
    {"IBAN", &participantSQL::IBAN},
    {"BIC", &participantSQL::BIC},
    {"License", &participantSQL::License},
    {"GroupRegPos", &participantSQL::GroupRegPos},
    {"CreatedBy", &participantSQL::CreatedBy},
    {"SEPAMandate", &participantSQL::SEPAMandate},
    {"Password", &participantSQL::Password},
    {"Voucher", &participantSQL::Voucher},
    {"GroupID", &participantSQL::GroupID},
    {"Language", &participantSQL::Language},
}};

// One column that a partial update may write: its flag in the options, the
// column's name, and the value to write in storage form.
struct ParticipantUpdateColumn {
  bool dbmodel::ParticipantUpdateOptions::*flag;           // the column is written when set
  std::string_view column;                                 // column name
  Arg (*value)(const dbmodel::ParticipantUpdateOptions&);  // the value to write
};

// The columns of a partial update in the order in which the statement
// assigns them, whatever the order of the options. VadiveDirGUID,
// ActivationEventID and ShowUnderscores are not among them: the participant
// record has no such fields, so nothing of the server changes them.
extern const std::array<ParticipantUpdateColumn, 48> kParticipantUpdateColumns;

// The tables whose rows hang on a participant, each by its column PID, in
// the order in which the deletes empty them; the participants go last.
inline constexpr std::array<std::string_view, 5> kParticipantDependentTables = {
    "customFieldValues", "history", "times", "rawdata", "overwriteValues"};

}  // namespace omnix::sqlite
