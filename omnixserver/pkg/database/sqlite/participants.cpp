#include "omnixserver/pkg/database/sqlite/participants.h"

#include <utility>

namespace omnix::sqlite {

using dbmodel::ParticipantUpdateOptions;

date::Time participantDateToSQL(const date::Date& d) { return DateToInstant(d); }

date::Time participantDateTimeToSQL(const datetime::DateTime& dt) {
  if (dt.IsZero()) return date::Time();
  return static_cast<const date::Time&>(dt);
}

participantSQL newParticipantSQL(const model::Participant& p) {
  participantSQL r;
  ForEachParticipantColumn(p, [&r](auto member, const auto& value) { r.*member = value; });
  return r;
}

model::Participant participantSQL::model() && {
  model::Participant p;
  p.ID = ID;
  p.Bib = Bib;
  p.ForeignKey = std::move(ForeignKey);
  p.Transponder1 = std::move(Transponder1);
  p.Transponder2 = std::move(Transponder2);
  p.RegNo = std::move(RegNo);
  p.Title = std::move(Title);
  p.Lastname = std::move(Lastname);
  p.Firstname = std::move(Firstname);
  p.Sex = std::move(Sex);
  // Always defined: the zero instant becomes 0001-01-01, which counts as no date.
  p.DateOfBirth = InstantToDate(DateOfBirth);
  p.Street = std::move(Street);
  p.ZIP = std::move(ZIP);
  p.City = std::move(City);
  p.State2 = std::move(State);
  p.Country = std::move(Country);
  p.Nation = std::move(Nation);
  p.AgeGroup1 = AgeGroup1;
  p.AgeGroup2 = AgeGroup2;
  p.AgeGroup3 = AgeGroup3;
  p.Club = std::move(Club);
  p.Contest = Contest;
  p.Status = Status;
  p.Booleans = Booleans;
  p.PaidEntryFee = decimal::Decimal(PaidEntryFee);
  p.Phone = std::move(Phone);
  p.CellPhone = std::move(CellPhone);
  p.SendSMS = SendSMS;
  p.Email = std::move(Email);
  p.AccountNo = std::move(AccountNo);
  p.BranchNo = std::move(BranchNo);
  p.Bankname = std::move(Bankname);
  p.AccountOwner = std::move(AccountOwner);
  p.Comment = std::move(Comment);
  p.Created = datetime::DateTime(Created, true);
  p.Modified = datetime::DateTime(Modified, true);
  p.Uploaded = datetime::DateTime(Uploaded, true);
  p.ForeignID = ForeignID;
  p.OPJSON = std::move(OPJSON);
  p.IBAN = std::move(IBAN);
  p.BIC = std::move(BIC);
  p.License = std::move(License);
  p.GroupRegPos = GroupRegPos;
  p.CreatedBy = std::move(CreatedBy);
  p.SEPAMandate = std::move(SEPAMandate);
  p.Password = std::move(Password);
  p.Voucher = std::move(Voucher);
  p.GroupID = GroupID;
  p.Language = std::move(Language);
  return p;
}

// One entry of the update table: the flag Update<Field>, the column, and the
// field's value as it is (texts and integers need no conversion).
#define OMNIX_UPDATE_AS_IS(Field, Column)                                     \
  ParticipantUpdateColumn {                                                   \
    &ParticipantUpdateOptions::Update##Field, Column,                         \
        [](const ParticipantUpdateOptions& o) -> Arg { return Arg(o.Field); } \
  }

const std::array<ParticipantUpdateColumn, 48> kParticipantUpdateColumns = {{
    OMNIX_UPDATE_AS_IS(Bib, "Bib"),
    OMNIX_UPDATE_AS_IS(ForeignKey, "ForeignKey"),
    OMNIX_UPDATE_AS_IS(Transponder1, "Transponder1"),
    OMNIX_UPDATE_AS_IS(Transponder2, "Transponder2"),
    OMNIX_UPDATE_AS_IS(RegNo, "RegNo"),
    OMNIX_UPDATE_AS_IS(Title, "Title"),
    OMNIX_UPDATE_AS_IS(Lastname, "Lastname"),
    OMNIX_UPDATE_AS_IS(Firstname, "Firstname"),
    OMNIX_UPDATE_AS_IS(Sex, "Sex"),
    {&ParticipantUpdateOptions::UpdateDateOfBirth, "DateOfBirth",
     [](const ParticipantUpdateOptions& o) -> Arg {
       return Arg(participantDateToSQL(o.DateOfBirth));
     }},
    OMNIX_UPDATE_AS_IS(Street, "Street"),
    OMNIX_UPDATE_AS_IS(ZIP, "ZIP"),
    OMNIX_UPDATE_AS_IS(City, "City"),
    OMNIX_UPDATE_AS_IS(Country, "Country"),
    OMNIX_UPDATE_AS_IS(Nation, "Nation"),
    OMNIX_UPDATE_AS_IS(AgeGroup1, "AgeGroup1"),
    OMNIX_UPDATE_AS_IS(AgeGroup2, "AgeGroup2"),
    OMNIX_UPDATE_AS_IS(Club, "Club"),
    OMNIX_UPDATE_AS_IS(Contest, "Contest"),
    OMNIX_UPDATE_AS_IS(Status, "Status"),
    OMNIX_UPDATE_AS_IS(Booleans, "Booleans"),
    {&ParticipantUpdateOptions::UpdatePaidEntryFee, "PaidEntryFee",
     [](const ParticipantUpdateOptions& o) -> Arg { return Arg(o.PaidEntryFee.raw); }},
    OMNIX_UPDATE_AS_IS(Phone, "Phone"),
    OMNIX_UPDATE_AS_IS(CellPhone, "CellPhone"),
    OMNIX_UPDATE_AS_IS(SendSMS, "SendSMS"),
    OMNIX_UPDATE_AS_IS(Email, "Email"),
    OMNIX_UPDATE_AS_IS(AccountNo, "AccountNo"),
    OMNIX_UPDATE_AS_IS(BranchNo, "BranchNo"),
    OMNIX_UPDATE_AS_IS(Bankname, "Bankname"),
    OMNIX_UPDATE_AS_IS(AccountOwner, "AccountOwner"),
    OMNIX_UPDATE_AS_IS(Comment, "Comment"),
    {&ParticipantUpdateOptions::UpdateCreated, "Created",
     [](const ParticipantUpdateOptions& o) -> Arg {
       return Arg(participantDateTimeToSQL(o.Created));
     }},
    {&ParticipantUpdateOptions::UpdateModified, "Modified",
     [](const ParticipantUpdateOptions& o) -> Arg {
       return Arg(participantDateTimeToSQL(o.Modified));
     }},
    {&ParticipantUpdateOptions::UpdateUploaded, "Uploaded",
     [](const ParticipantUpdateOptions& o) -> Arg {
       return Arg(participantDateTimeToSQL(o.Uploaded));
     }},
    OMNIX_UPDATE_AS_IS(ForeignID, "ForeignID"),
    OMNIX_UPDATE_AS_IS(OPJSON, "OPJSON"),
    OMNIX_UPDATE_AS_IS(IBAN, "IBAN"),
    OMNIX_UPDATE_AS_IS(BIC, "BIC"),
    OMNIX_UPDATE_AS_IS(License, "License"),
    OMNIX_UPDATE_AS_IS(GroupRegPos, "GroupRegPos"),
    OMNIX_UPDATE_AS_IS(CreatedBy, "CreatedBy"),
    OMNIX_UPDATE_AS_IS(SEPAMandate, "SEPAMandate"),
    OMNIX_UPDATE_AS_IS(AgeGroup3, "AgeGroup3"),
    OMNIX_UPDATE_AS_IS(Password, "Password"),
    OMNIX_UPDATE_AS_IS(GroupID, "GroupID"),
    OMNIX_UPDATE_AS_IS(Voucher, "Voucher"),
    OMNIX_UPDATE_AS_IS(State2, "State"),
    OMNIX_UPDATE_AS_IS(Language, "Language"),
}};

#undef OMNIX_UPDATE_AS_IS

}  // namespace omnix::sqlite
