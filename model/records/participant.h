// The participant record and the small records around creating, importing
// and changing participants.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "model/date/date.h"
#include "model/datetime/datetime.h"
#include "model/decimal/decimal.h"
#include "model/records/codec.h"
#include "model/variant/variant.h"

namespace omnix::model {

// One participant of the event. Every key is always written.
struct Participant {
  int64_t ID = 0;                 // record ID, stable and unique in the event
  int64_t Bib = 0;                // bib number
  std::string ForeignKey;         // key of the participant in another system
  std::string Transponder1;       // first transponder (chip) code
  std::string Transponder2;       // second transponder code
  std::string RegNo;              // registration number
  std::string Title;              // title
  std::string Lastname;           // last name
  std::string Firstname;          // first name
  std::string Sex;                // sex letter
  date::Date DateOfBirth;         // date of birth
  std::string Street;             // street
  std::string ZIP;                // postcode
  std::string City;               // city
  std::string State2;             // state or province
  std::string Country;            // country of residence
  std::string Nation;             // nationality
  int64_t AgeGroup1 = 0;          // first age group ID
  int64_t AgeGroup2 = 0;          // second age group ID
  int64_t AgeGroup3 = 0;          // third age group ID
  std::string Club;               // club
  int64_t Contest = 0;            // contest ID
  int64_t Status = 0;             // participant status code
  int64_t Booleans = 0;           // flag bits
  decimal::Decimal PaidEntryFee;  // amount paid
  std::string Phone;              // phone
  std::string CellPhone;          // mobile phone
  int64_t SendSMS = 0;            // text messages wanted
  std::string Email;              // e-mail address
  std::string AccountNo;          // bank account number
  std::string BranchNo;           // bank branch number
  std::string Bankname;           // bank name
  std::string AccountOwner;       // account holder
  std::string IBAN;               // IBAN
  std::string BIC;                // BIC
  std::string SEPAMandate;        // SEPA mandate reference
  std::string Comment;            // comment
  datetime::DateTime Created;     // when the record was created
  datetime::DateTime Modified;    // last change
  datetime::DateTime Uploaded;    // upload time
  std::string CreatedBy;          // who created it
  int64_t ForeignID = 0;          // numeric ID in another system
  std::string OPJSON;             // JSON of the participant's online payments
  std::string License;            // licence number of a federation
  int64_t GroupRegPos = 0;        // position within a group registration
  int64_t GroupID = 0;            // record ID of the first participant of the group registration
  std::string Password;           // password of the participant record
  std::string Voucher;            // voucher code used
  std::string Language;           // preferred language

  static constexpr auto JsonFields() {
    using T = Participant;
    return std::tuple{json::Field("ID", &T::ID),
                      json::Field("Bib", &T::Bib),
                      json::Field("ForeignKey", &T::ForeignKey),
                      json::Field("Transponder1", &T::Transponder1),
                      json::Field("Transponder2", &T::Transponder2),
                      json::Field("RegNo", &T::RegNo),
                      json::Field("Title", &T::Title),
                      json::Field("Lastname", &T::Lastname),
                      json::Field("Firstname", &T::Firstname),
                      json::Field("Sex", &T::Sex),
                      json::Field("DateOfBirth", &T::DateOfBirth),
                      json::Field("Street", &T::Street),
                      json::Field("ZIP", &T::ZIP),
                      json::Field("City", &T::City),
                      json::Field("State2", &T::State2),
                      json::Field("Country", &T::Country),
                      json::Field("Nation", &T::Nation),
                      json::Field("AgeGroup1", &T::AgeGroup1),
                      json::Field("AgeGroup2", &T::AgeGroup2),
                      json::Field("AgeGroup3", &T::AgeGroup3),
                      json::Field("Club", &T::Club),
                      json::Field("Contest", &T::Contest),
                      json::Field("Status", &T::Status),
                      json::Field("Booleans", &T::Booleans),
                      json::Field("PaidEntryFee", &T::PaidEntryFee),
                      json::Field("Phone", &T::Phone),
                      json::Field("CellPhone", &T::CellPhone),
                      json::Field("SendSMS", &T::SendSMS),
                      json::Field("Email", &T::Email),
                      json::Field("AccountNo", &T::AccountNo),
                      json::Field("BranchNo", &T::BranchNo),
                      json::Field("Bankname", &T::Bankname),
                      json::Field("AccountOwner", &T::AccountOwner),
                      json::Field("IBAN", &T::IBAN),
                      json::Field("BIC", &T::BIC),
                      json::Field("SEPAMandate", &T::SEPAMandate),
                      json::Field("Comment", &T::Comment),
                      json::Field("Created", &T::Created),
                      json::Field("Modified", &T::Modified),
                      json::Field("Uploaded", &T::Uploaded),
                      json::Field("CreatedBy", &T::CreatedBy),
                      json::Field("ForeignID", &T::ForeignID),
                      json::Field("OPJSON", &T::OPJSON),
                      json::Field("License", &T::License),
                      json::Field("GroupRegPos", &T::GroupRegPos),
                      json::Field("GroupID", &T::GroupID),
                      json::Field("Password", &T::Password),
                      json::Field("Voucher", &T::Voucher),
                      json::Field("Language", &T::Language)};
  }
};

// A participant just created.
struct ParticipantNewResponse {
  int64_t ID = 0;   // its record ID
  int64_t Bib = 0;  // its bib

  static constexpr auto JsonFields() {
    using T = ParticipantNewResponse;
    return std::tuple{json::Field("ID", &T::ID), json::Field("Bib", &T::Bib)};
  }
};

// The outcome of an import of participants.
struct ImportResult {
  int64_t Added = 0;          // participants added
  int64_t Updated = 0;        // participants updated
  std::vector<int64_t> PIDs;  // internal participant numbers touched

  static constexpr auto JsonFields() {
    using T = ImportResult;
    return std::tuple{json::Field("Added", &T::Added), json::Field("Updated", &T::Updated),
                      json::Field("PIDs", &T::PIDs)};
  }
};

// One value to save for one participant.
struct SaveValueArrayItem {
  int64_t Bib = 0;         // bib of the participant
  int64_t PID = 0;         // internal participant number
  std::string FieldName;   // field to set
  variant::Variant Value;  // the value

  static constexpr auto JsonFields() {
    using T = SaveValueArrayItem;
    return std::tuple{json::Field("Bib", &T::Bib), json::Field("PID", &T::PID),
                      json::Field("FieldName", &T::FieldName), json::Field("Value", &T::Value)};
  }
};

}  // namespace omnix::model
