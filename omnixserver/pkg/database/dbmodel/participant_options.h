// The options of ParticipantUpdate: each stores the new value of one
// participant column and raises that column's update flag. They are named
// after the field of the participant record they write.
//
//   conn.ParticipantUpdate(id, {ParticipantUpdateLastname("Miller"), ParticipantUpdateBib(12)});
//
// A later option for the same column replaces what an earlier one stored.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "model/date/date.h"
#include "model/datetime/datetime.h"
#include "model/decimal/decimal.h"
#include "omnixserver/pkg/database/dbmodel/participant.h"

namespace omnix::dbmodel {

// ParticipantUpdate<Field>(value): stores value in Field and raises Update<Field>.
#define OMNIX_PARTICIPANT_UPDATE(Field, Type)                           \
  inline ParticipantUpdateOption ParticipantUpdate##Field(Type value) { \
    return [value = std::move(value)](ParticipantUpdateOptions& o) {    \
      o.Field = value;                                                  \
      o.Update##Field = true;                                           \
    };                                                                  \
  }

OMNIX_PARTICIPANT_UPDATE(Bib, int64_t)
OMNIX_PARTICIPANT_UPDATE(ForeignKey, std::string)
OMNIX_PARTICIPANT_UPDATE(Transponder1, std::string)
OMNIX_PARTICIPANT_UPDATE(Transponder2, std::string)
OMNIX_PARTICIPANT_UPDATE(RegNo, std::string)
OMNIX_PARTICIPANT_UPDATE(Title, std::string)
OMNIX_PARTICIPANT_UPDATE(Lastname, std::string)
OMNIX_PARTICIPANT_UPDATE(Firstname, std::string)
OMNIX_PARTICIPANT_UPDATE(Sex, std::string)
OMNIX_PARTICIPANT_UPDATE(DateOfBirth, date::Date)
OMNIX_PARTICIPANT_UPDATE(Street, std::string)
OMNIX_PARTICIPANT_UPDATE(ZIP, std::string)
OMNIX_PARTICIPANT_UPDATE(City, std::string)
OMNIX_PARTICIPANT_UPDATE(Country, std::string)
OMNIX_PARTICIPANT_UPDATE(Nation, std::string)
OMNIX_PARTICIPANT_UPDATE(AgeGroup1, int64_t)
OMNIX_PARTICIPANT_UPDATE(AgeGroup2, int64_t)
OMNIX_PARTICIPANT_UPDATE(Club, std::string)
OMNIX_PARTICIPANT_UPDATE(Contest, int64_t)
OMNIX_PARTICIPANT_UPDATE(Status, int64_t)
OMNIX_PARTICIPANT_UPDATE(Booleans, int64_t)
OMNIX_PARTICIPANT_UPDATE(PaidEntryFee, decimal::Decimal)
OMNIX_PARTICIPANT_UPDATE(Phone, std::string)
OMNIX_PARTICIPANT_UPDATE(CellPhone, std::string)
OMNIX_PARTICIPANT_UPDATE(SendSMS, int64_t)
OMNIX_PARTICIPANT_UPDATE(Email, std::string)
OMNIX_PARTICIPANT_UPDATE(AccountNo, std::string)
OMNIX_PARTICIPANT_UPDATE(BranchNo, std::string)
OMNIX_PARTICIPANT_UPDATE(Bankname, std::string)
OMNIX_PARTICIPANT_UPDATE(AccountOwner, std::string)
OMNIX_PARTICIPANT_UPDATE(Comment, std::string)
OMNIX_PARTICIPANT_UPDATE(Created, datetime::DateTime)
OMNIX_PARTICIPANT_UPDATE(Modified, datetime::DateTime)
OMNIX_PARTICIPANT_UPDATE(Uploaded, datetime::DateTime)
OMNIX_PARTICIPANT_UPDATE(ForeignID, int64_t)
OMNIX_PARTICIPANT_UPDATE(OPJSON, std::string)
OMNIX_PARTICIPANT_UPDATE(IBAN, std::string)
OMNIX_PARTICIPANT_UPDATE(BIC, std::string)
OMNIX_PARTICIPANT_UPDATE(License, std::string)
OMNIX_PARTICIPANT_UPDATE(GroupRegPos, int64_t)
OMNIX_PARTICIPANT_UPDATE(CreatedBy, std::string)
OMNIX_PARTICIPANT_UPDATE(SEPAMandate, std::string)
OMNIX_PARTICIPANT_UPDATE(AgeGroup3, int64_t)
OMNIX_PARTICIPANT_UPDATE(Password, std::string)
OMNIX_PARTICIPANT_UPDATE(GroupID, int64_t)
OMNIX_PARTICIPANT_UPDATE(Voucher, std::string)
OMNIX_PARTICIPANT_UPDATE(State2, std::string)
OMNIX_PARTICIPANT_UPDATE(Language, std::string)

#undef OMNIX_PARTICIPANT_UPDATE

}  // namespace omnix::dbmodel
