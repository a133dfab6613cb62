// Storage-side records of the event file's participants table: the two
// columns that build the number indexes, and the update that writes only
// chosen columns of one participant.
#pragma once

#include <cstdint>
#include <string>

#include "model/date/date.h"
#include "model/datetime/datetime.h"
#include "model/decimal/decimal.h"
#include "omnixserver/pkg/database/dbmodel/options.h"

namespace omnix::dbmodel {

// ID and bib of one participant row.
struct ParticipantBasics {
  int64_t ID = 0;   // the participant's record ID
  int64_t Bib = 0;  // bib number

  bool operator==(const ParticipantBasics&) const = default;
};

// One value per participant column, and one flag per column but ID. Each set
// flag makes the update write the value of the same name into the column of
// that name; State2 goes to the column State. ID is never written.
struct ParticipantUpdateOptions {
  int64_t Bib = 0;                // bib number
  std::string ForeignKey;         // key in another system
  date::Date DateOfBirth;         // date of birth
  datetime::DateTime Created;     // when the record was created
  datetime::DateTime Modified;    // last change
  datetime::DateTime Uploaded;    // upload time
  std::string Transponder1;       // first transponder code
  std::string Transponder2;       // second transponder code
  std::string RegNo;              // registration number
  std::string Title;              // title
  std::string Lastname;           // last name
  std::string Firstname;          // first name
  std::string Sex;                // sex letter
  std::string Street;             // street
  std::string ZIP;                // postcode
  std::string City;               // city
  std::string Country;            // country of residence
  std::string Nation;             // nationality
  std::string Club;               // club
  std::string Phone;              // phone
  std::string CellPhone;          // mobile phone
  std::string Email;              // e-mail address
  std::string AccountNo;          // bank account number
  std::string BranchNo;           // bank branch number
  std::string Bankname;           // bank name
  std::string AccountOwner;       // account holder
  std::string Comment;            // comment
  std::string VadiveDirGUID;      // GUID in the participant directory
  std::string ActivationEventID;  // event ID of the activation
  std::string IBAN;               // IBAN
  std::string BIC;                // BIC
  std::string Language;           // preferred language
  std::string License;            // licence number
  std::string CreatedBy;          // who created the record
  std::string SEPAMandate;        // SEPA mandate reference
  std::string Password;           // password of the participant record
  std::string Voucher;            // voucher code used
  std::string State2;             // state or province (column State)
  decimal::Decimal PaidEntryFee;  // amount paid
  int64_t AgeGroup1 = 0;          // first age group ID
  int64_t AgeGroup2 = 0;          // second age group ID
  int64_t Contest = 0;            // contest ID
  int64_t Status = 0;             // status code
  int64_t Booleans = 0;           // flag bits
  int64_t SendSMS = 0;            // text messages wanted
  int64_t ForeignID = 0;          // numeric ID in another system
  int64_t ID = 0;                 // the participant's record ID; never written
  std::string OPJSON;             // JSON of the online payments
  int64_t GroupRegPos = 0;        // position within a group registration
  int64_t AgeGroup3 = 0;          // third age group ID
  int64_t GroupID = 0;            // record ID of the group's first participant
  bool ShowUnderscores = false;   // show underscores

  bool UpdateBib = false;
  bool UpdateForeignKey = false;
  bool UpdateTransponder1 = false;
  bool UpdateTransponder2 = false;
  bool UpdateRegNo = false;
  bool UpdateTitle = false;
  bool UpdateLastname = false;
  bool UpdateFirstname = false;
  bool UpdateSex = false;
  bool UpdateDateOfBirth = false;
  bool UpdateStreet = false;
  bool UpdateZIP = false;
  bool UpdateCity = false;
  bool UpdateCountry = false;
  bool UpdateNation = false;
  bool UpdateAgeGroup1 = false;
  bool UpdateAgeGroup2 = false;
  bool UpdateClub = false;
  bool UpdateContest = false;
  bool UpdateStatus = false;
  bool UpdateBooleans = false;
  bool UpdatePaidEntryFee = false;
  bool UpdatePhone = false;
  bool UpdateCellPhone = false;
  bool UpdateSendSMS = false;
  bool UpdateEmail = false;
  bool UpdateAccountNo = false;
  bool UpdateBranchNo = false;
  bool UpdateBankname = false;
  bool UpdateAccountOwner = false;
  bool UpdateComment = false;
  bool UpdateCreated = false;
  bool UpdateModified = false;
  bool UpdateUploaded = false;
  bool UpdateForeignID = false;
  bool UpdateVadiveDirGUID = false;
  bool UpdateActivationEventID = false;
  bool UpdateOPJSON = false;
  bool UpdateIBAN = false;
  bool UpdateBIC = false;
  bool UpdateLicense = false;
  bool UpdateShowUnderscores = false;
  bool UpdateGroupRegPos = false;
  bool UpdateCreatedBy = false;
  bool UpdateSEPAMandate = false;
  bool UpdateAgeGroup3 = false;
  bool UpdatePassword = false;
  bool UpdateGroupID = false;
  bool UpdateVoucher = false;
  bool UpdateState2 = false;
  bool UpdateLanguage = false;
};

using ParticipantUpdateOption = Option<ParticipantUpdateOptions>;

}  // namespace omnix::dbmodel
