#include "omnixserver/pkg/events/memdb/participants/participant/participant.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "model/date/date.h"
#include "model/datetime/datetime.h"
#include "omnixserver/pkg/database/dbmodel/participant_options.h"

namespace omnix::participant {
namespace {

using dbmodel::ParticipantUpdateOptions;
using variant::Variant;

// The event's rules as a table would give them: Berlin time, and mobile
// numbers marked so a test sees they went through the table.
class FakeParent : public Parent {
 public:
  date::Location TimeZone() const override {
    auto [loc, err] = date::LoadLocation("Europe/Berlin");
    EXPECT_EQ(err, nullptr);
    return loc;
  }
  std::string CheckCellPhone(std::string_view text) const override {
    return "checked:" + std::string(text);
  }
};

class ParticipantTest : public ::testing::Test {
 protected:
  std::shared_ptr<Participant> make(gen::PartID pid = 5) {
    model::Participant r;
    r.ID = 7;
    r.Bib = 100;
    r.Lastname = "Miller";
    r.Firstname = "Anna";
    r.DateOfBirth = date::ZeroDate;
    return newParticipantFromModel(r, pid, &parent);
  }

  FakeParent parent;
};

// The column an option writes, as seen in the store's update record.
ParticipantUpdateOptions applied(const Change& c) {
  ParticipantUpdateOptions o{};
  if (c.option) c.option(o);
  return o;
}

TEST_F(ParticipantTest, EveryFieldWritesItsOwnColumn) {
  using O = ParticipantUpdateOptions;
  struct Case {
    SubField field;
    Variant value;
    std::function<bool(const O&)> wrote;  // the flag and value of the field's column
  };
  const auto s = [](const char* t) { return variant::RString(t); };
  const Case cases[] = {
      {FldTransponder1, s("T1"),
       [](const O& o) { return o.UpdateTransponder1 && o.Transponder1 == "T1"; }},
      {FldTransponder2, s("T2"),
       [](const O& o) { return o.UpdateTransponder2 && o.Transponder2 == "T2"; }},
      {FldRegNo, s("R"), [](const O& o) { return o.UpdateRegNo && o.RegNo == "R"; }},
      {FldLastName, s("L"), [](const O& o) { return o.UpdateLastname && o.Lastname == "L"; }},
      {FldFirstName, s("F"), [](const O& o) { return o.UpdateFirstname && o.Firstname == "F"; }},
      {FldSex, s("m"), [](const O& o) { return o.UpdateSex && o.Sex == "m"; }},
      {FldStreet, s("S"), [](const O& o) { return o.UpdateStreet && o.Street == "S"; }},
      {FldZIP, s("Z"), [](const O& o) { return o.UpdateZIP && o.ZIP == "Z"; }},
      {FldCity, s("C"), [](const O& o) { return o.UpdateCity && o.City == "C"; }},
      {FldCountry, s("DE"), [](const O& o) { return o.UpdateCountry && o.Country == "DE"; }},
      {FldNation, s("GER"), [](const O& o) { return o.UpdateNation && o.Nation == "GER"; }},
      {FldClub, s("K"), [](const O& o) { return o.UpdateClub && o.Club == "K"; }},
      {FldPhone, s("P"), [](const O& o) { return o.UpdatePhone && o.Phone == "P"; }},
      {FldCellPhone, s("0171"),
       [](const O& o) { return o.UpdateCellPhone && o.CellPhone == "checked:0171"; }},
      {FldEmail, s("e@x"), [](const O& o) { return o.UpdateEmail && o.Email == "e@x"; }},
      {FldAccountNo, s("12"), [](const O& o) { return o.UpdateAccountNo && o.AccountNo == "12"; }},
      {FldBranchNo, s("34"), [](const O& o) { return o.UpdateBranchNo && o.BranchNo == "34"; }},
      {FldBankName, s("B"), [](const O& o) { return o.UpdateBankname && o.Bankname == "B"; }},
      {FldAccountOwner, s("AO"),
       [](const O& o) { return o.UpdateAccountOwner && o.AccountOwner == "AO"; }},
      {FldComment, s("c"), [](const O& o) { return o.UpdateComment && o.Comment == "c"; }},
      {FldTitle, s("Dr"), [](const O& o) { return o.UpdateTitle && o.Title == "Dr"; }},
      {FldLanguage, s("de"), [](const O& o) { return o.UpdateLanguage && o.Language == "de"; }},
      {FldForeignKey, s("FK"),
       [](const O& o) { return o.UpdateForeignKey && o.ForeignKey == "FK"; }},
      {FldContest, variant::RInt(2), [](const O& o) { return o.UpdateContest && o.Contest == 2; }},
      {FldStatus, variant::RInt(3), [](const O& o) { return o.UpdateStatus && o.Status == 3; }},
      {FldBooleans, variant::RInt(4),
       [](const O& o) { return o.UpdateBooleans && o.Booleans == 4; }},
      {FldSendSMS, variant::RInt(1), [](const O& o) { return o.UpdateSendSMS && o.SendSMS == 1; }},
      {FldForeignID, variant::RInt(9),
       [](const O& o) { return o.UpdateForeignID && o.ForeignID == 9; }},
      {FldAgeGroupID1, variant::RInt(11),
       [](const O& o) { return o.UpdateAgeGroup1 && o.AgeGroup1 == 11; }},
      {FldAgeGroupID2, variant::RInt(12),
       [](const O& o) { return o.UpdateAgeGroup2 && o.AgeGroup2 == 12; }},
      {FldAgeGroupID3, variant::RInt(13),
       [](const O& o) { return o.UpdateAgeGroup3 && o.AgeGroup3 == 13; }},
      {FldGroupRegPos, variant::RInt(2),
       [](const O& o) { return o.UpdateGroupRegPos && o.GroupRegPos == 2; }},
      {FldGroupID, variant::RInt(8), [](const O& o) { return o.UpdateGroupID && o.GroupID == 8; }},
      {FldOPJSON, s("{}"), [](const O& o) { return o.UpdateOPJSON && o.OPJSON == "{}"; }},
      {FldDateOfBirth, s("1990-05-01"),
       [](const O& o) {
         return o.UpdateDateOfBirth && o.DateOfBirth.Equal(date::New(1990, 5, 1));
       }},
      {FldCreated, s("2024-05-01 10:00:00"),
       [](const O& o) { return o.UpdateCreated && !o.Created.IsZero(); }},
      {FldModified, s("2024-05-01 10:00:00"),
       [](const O& o) { return o.UpdateModified && !o.Modified.IsZero(); }},
      {FldUploaded, s("2024-05-01 10:00:00"),
       [](const O& o) { return o.UpdateUploaded && !o.Uploaded.IsZero(); }},
      {FldPaidEntryFee, s("12.5"),
       [](const O& o) {
         return o.UpdatePaidEntryFee && o.PaidEntryFee == decimal::Decimal(125000);
       }},
      {FldIBAN, s("DE00"), [](const O& o) { return o.UpdateIBAN && o.IBAN == "DE00"; }},
      {FldBIC, s("BIC1"), [](const O& o) { return o.UpdateBIC && o.BIC == "BIC1"; }},
      {FldSEPAMandate, s("M1"),
       [](const O& o) { return o.UpdateSEPAMandate && o.SEPAMandate == "M1"; }},
      {FldState2, s("BY"), [](const O& o) { return o.UpdateState2 && o.State2 == "BY"; }},
      {FldLicense, s("L1"), [](const O& o) { return o.UpdateLicense && o.License == "L1"; }},
      {FldCreatedBy, s("me"), [](const O& o) { return o.UpdateCreatedBy && o.CreatedBy == "me"; }},
      {FldPassword, s("pw"),
       [](const O& o) { return o.UpdatePassword && o.Password.size() == 32; }},
      {FldVoucher, s("V"), [](const O& o) { return o.UpdateVoucher && o.Voucher == "V"; }},
  };
  for (const Case& c : cases) {
    auto p = make();
    const Change ch = p->ChangeField(c.field, c.value);
    ASSERT_TRUE(ch.changed) << FieldName(c.field);
    ASSERT_TRUE(ch.option) << FieldName(c.field);
    EXPECT_TRUE(c.wrote(applied(ch))) << FieldName(c.field);
    // The same value again changes nothing and gives no option.
    const Change again = p->ChangeField(c.field, c.value);
    EXPECT_FALSE(again.changed) << FieldName(c.field);
    EXPECT_FALSE(again.option) << FieldName(c.field);
    EXPECT_TRUE(again.oldValue.equals(again.newValue, true)) << FieldName(c.field);
  }
}

TEST_F(ParticipantTest, NormalisesTexts) {
  struct Case {
    SubField field;
    std::string in;
    std::string stored;
  };
  const Case cases[] = {
      {FldCity, "  Köln \t", "Köln"},
      {FldSex, "Woman", "f"},
      {FldSex, "w", "f"},
      {FldSex, " Male", "m"},
      {FldSex, "MALE", "m"},
      {FldSex, "x-ray", "x"},
      {FldAccountNo, "DE 12-34 ab 56", "123456"},
      {FldBranchNo, " 100 500 00 ", "10050000"},
      {FldOPJSON, "  {\"a\":1}  ", "  {\"a\":1}  "},
  };
  for (const Case& c : cases) {
    auto p = make();
    const Change ch = p->ChangeField(c.field, variant::RString(c.in));
    EXPECT_EQ(ch.newValue.toString(), c.stored) << c.in;
    const model::Participant& r = p->Record();
    const std::string& got = c.field == FldCity        ? r.City
                             : c.field == FldSex       ? r.Sex
                             : c.field == FldAccountNo ? r.AccountNo
                             : c.field == FldBranchNo  ? r.BranchNo
                                                       : r.OPJSON;
    EXPECT_EQ(got, c.stored) << c.in;
  }
}

TEST_F(ParticipantTest, BlankSexAndPaddedOwnNameChangeNothing) {
  auto p = make();
  const Change name = p->ChangeField(FldLastName, variant::RString("  Miller  "));
  EXPECT_FALSE(name.changed);
  EXPECT_EQ(name.oldValue.toString(), "Miller");
  EXPECT_EQ(name.newValue.toString(), "Miller");

  const Change sex = p->ChangeField(FldSex, variant::RString("   "));
  EXPECT_FALSE(sex.changed);
  EXPECT_EQ(sex.newValue.getType(), variant::TypeRString);
  EXPECT_EQ(sex.newValue.toString(), "");
}

TEST_F(ParticipantTest, BibOutsideTheRangeKeepsTheBibAndNeverGivesAnOption) {
  for (int64_t bad : {int64_t{0}, int64_t{-3}, int64_t{1'000'000'000}}) {
    auto p = make();
    const Change c = p->ChangeField(FldBib, variant::RInt(bad));
    EXPECT_FALSE(c.changed) << bad;
    EXPECT_EQ(c.oldValue.toInt(), 100) << bad;
    EXPECT_EQ(c.newValue.toInt(), 100) << bad;
    EXPECT_EQ(p->Bib(), 100) << bad;
  }
  auto p = make();
  const Change c = p->ChangeField(FldBib, variant::RString("999999999"));
  EXPECT_TRUE(c.changed);
  EXPECT_FALSE(c.option);
  EXPECT_EQ(c.oldValue.toInt(), 100);
  EXPECT_EQ(p->Bib(), 999'999'999);
}

TEST_F(ParticipantTest, DateOfBirthTreatsEveryUnsetDateAlike) {
  auto p = make();  // born 0001-01-01, i.e. no date
  Change c = p->ChangeField(FldDateOfBirth, Variant());
  EXPECT_FALSE(c.changed);
  EXPECT_TRUE(p->DateOfBirth().Equal(date::ZeroDate));  // not replaced by 1899-12-30

  c = p->ChangeField(FldDateOfBirth, variant::RString("1990-05-01"));
  EXPECT_TRUE(c.changed);
  EXPECT_TRUE(p->DateOfBirth().Equal(date::New(1990, 5, 1)));
  EXPECT_TRUE(c.oldValue.toDate().Equal(date::ZeroDateVB));
  EXPECT_TRUE(c.newValue.toDate().Equal(date::New(1990, 5, 1)));

  // Back to no date: stored as read (1899-12-30), given as 1899-12-30.
  c = p->ChangeField(FldDateOfBirth, Variant());
  EXPECT_TRUE(c.changed);
  EXPECT_TRUE(p->DateOfBirth().Equal(date::ZeroDateVB));
  EXPECT_TRUE(c.newValue.toDate().Equal(date::ZeroDateVB));
}

TEST_F(ParticipantTest, DateTimesWithoutZoneTakeTheEventsZoneButUploadedStaysAsTyped) {
  auto p = make();
  const Variant typed = variant::RString("2024-05-01 10:00:00");
  ASSERT_TRUE(p->ChangeField(FldCreated, typed).changed);
  EXPECT_TRUE(p->Created().HasZone());
  EXPECT_EQ(p->Created().Location().String(), "Europe/Berlin");
  EXPECT_EQ(p->Created().ToString(), "2024-05-01T10:00:00+02:00");

  ASSERT_TRUE(p->ChangeField(FldUploaded, typed).changed);
  EXPECT_FALSE(p->Uploaded().HasZone());
  EXPECT_EQ(p->Uploaded().ToString(), "2024-05-01 10:00:00");

  // The same instant in another zone is a change.
  const datetime::DateTime utc(p->Created().ToTime().UTC(), true);
  const Change c = p->ChangeField(FldCreated, variant::RDateTime(utc));
  EXPECT_TRUE(c.changed);
  EXPECT_EQ(p->Created().Location(), date::Location::UTC());
}

TEST_F(ParticipantTest, PasswordIsHashedForStoredParticipantsOnly) {
  auto stored = make(5);  // record ID 7
  Change c = stored->ChangeField(FldPassword, variant::RString("secret"));
  EXPECT_TRUE(c.changed);
  EXPECT_EQ(stored->Password(), "64B0B1E725312F1F45E0058B46CF84CE");  // MD5 of "7_secret"
  EXPECT_EQ(stored->EncryptPassword("secret"), stored->Password());
  // The same password again is no change, although the stored text differs.
  c = stored->ChangeField(FldPassword, variant::RString("secret"));
  EXPECT_FALSE(c.changed);

  auto dummy = make(-1);
  c = dummy->ChangeField(FldPassword, variant::RString(" secret "));
  EXPECT_TRUE(c.changed);
  EXPECT_EQ(dummy->Password(), " secret ");
}

TEST_F(ParticipantTest, IdPidAndUnknownNumbersChangeNothing) {
  for (SubField f : {FldID, FldPID, SubField{23}, SubField{228}, SubField{1001}, SubField{-4}}) {
    auto p = make();
    const Change c = p->ChangeField(f, variant::RInt(99));
    EXPECT_FALSE(c.changed) << f;
    EXPECT_TRUE(c.oldValue.IsEmpty()) << f;
    EXPECT_TRUE(c.newValue.IsEmpty()) << f;
    EXPECT_FALSE(c.option) << f;
    EXPECT_EQ(p->ID(), 7) << f;
    EXPECT_EQ(p->PID(), 5) << f;
  }
}

TEST_F(ParticipantTest, ValuesComeInTheFieldsKind) {
  auto p = make();
  EXPECT_EQ(p->ChangeField(FldContest, variant::RString("3")).newValue.getType(),
            variant::TypeRInt);
  EXPECT_EQ(p->ChangeField(FldPaidEntryFee, variant::RInt(3)).newValue.getType(),
            variant::TypeRDecimal);
  EXPECT_EQ(p->ChangeField(FldDateOfBirth, variant::RString("2000-01-02")).oldValue.getType(),
            variant::TypeRDate);
  EXPECT_EQ(p->ChangeField(FldModified, variant::RString("2024-01-02")).oldValue.getType(),
            variant::TypeRDateTime);
  EXPECT_EQ(p->ChangeField(FldClub, variant::RInt(5)).newValue.getType(), variant::TypeRString);
}

TEST_F(ParticipantTest, SmartSearchNameIsFoldedCachedAndRenewedOnNameChange) {
  model::Participant r;
  r.Firstname = "Carla";
  r.Lastname = "Böhm";
  auto p = newParticipantFromModel(r, 1, &parent);
  EXPECT_EQ(p->SmartSearchName(), "karla bohm");
  EXPECT_EQ(&p->SmartSearchName(), &p->SmartSearchName());  // kept

  auto copy = p->copy();
  copy->ChangeField(FldLastName, variant::RString("Müller"));
  EXPECT_EQ(copy->SmartSearchName(), "karla muller");
  EXPECT_EQ(p->SmartSearchName(), "karla bohm");
  copy->ChangeField(FldFirstName, variant::RString("Ceci"));
  EXPECT_EQ(copy->SmartSearchName(), "keki muller");
}

TEST_F(ParticipantTest, SmartSearchNameFromManyReadersAtOnce) {
  auto p = make();
  std::vector<std::thread> readers;
  std::vector<const std::string*> seen(8);
  for (size_t i = 0; i < seen.size(); ++i) {
    readers.emplace_back([&, i] { seen[i] = &p->SmartSearchName(); });
  }
  for (auto& t : readers) t.join();
  for (const std::string* s : seen) {
    EXPECT_EQ(s, seen[0]);  // everyone got the one kept text
    EXPECT_EQ(*s, "anna miller");
  }
}

TEST_F(ParticipantTest, CopyIsIndependent) {
  auto p = make();
  auto c = p->copy();
  c->ChangeField(FldClub, variant::RString("New Club"));
  EXPECT_EQ(p->Club(), "");
  EXPECT_EQ(c->Club(), "New Club");
  EXPECT_EQ(c->PID(), p->PID());
  EXPECT_EQ(c->ID(), p->ID());
}

}  // namespace
}  // namespace omnix::participant
