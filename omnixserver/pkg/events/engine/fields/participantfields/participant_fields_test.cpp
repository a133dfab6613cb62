// Participant columns through the event's field registry: names in any form,
// the values of every kind of column, participants without a record,
// temporary copies, the language column giving way to a custom field, and
// bank data and passwords that never come out in the clear.
#include "omnixserver/pkg/events/engine/fields/participantfields/participant_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "omnixbase/job/job.h"
#include "omnixserver/pkg/events/engine/fields/kindtesting/kind_testing.h"

namespace omnix::participantfields {
namespace {

using variant::RString;

class ParticipantFieldsTest : public ::testing::Test {
 protected:
  ParticipantFieldsTest() {
    a = ev.Add(7, 2, [](model::Participant& p) {
      p.Lastname = "Muster";
      p.Firstname = "Max";
      p.Sex = "m";
      p.DateOfBirth = date::New(1980, 5, 17);
      p.Status = 3;
      p.AgeGroup1 = 99;
      p.PaidEntryFee = decimal::Decimal::FromInt(25);
      p.IBAN = "DE89370400440532013000";
      p.AccountNo = "1234567";
      p.Language = "de";
    });
    b = ev.Add(8, 1, [](model::Participant& p) { p.Lastname = "Other"; });
  }

  kindtesting::KindEvent ev;
  gen::PartID a = 0, b = 0;
};

TEST_F(ParticipantFieldsTest, NamesInAnyFormGiveTheColumnAndItsUpperCaseName) {
  struct Case {
    std::string text;
    participant::SubField column;
    std::string printed;
  };
  const std::vector<Case> cases = {
      {"[ LastName ]", 3, "LASTNAME"},
      {"Lastname", 3, "LASTNAME"},
      {"lastname", 3, "LASTNAME"},
      {"LASTNAME", 3, "LASTNAME"},
      {"Sex", 5, "SEX"},
      {"gender", 5, "SEX"},
      {"GENDER", 5, "SEX"},
      {"bib", 41, "BIB"},
      {"pid", 300, "PID"},
      {"DateOfBirth", 61, "DATEOFBIRTH"},
  };
  for (const auto& c : cases) {
    auto f = ev.Get(c.text);
    auto* pf = dynamic_cast<const Field*>(f.get());
    ASSERT_NE(pf, nullptr) << c.text;
    EXPECT_EQ(pf->SubField, c.column) << c.text;
    EXPECT_EQ(f->ToString(false, 0), c.printed) << c.text;
  }
  EXPECT_EQ(ev.Str("[ LastName ]", a), "Muster");
  EXPECT_EQ(ev.Str("Gender", a), "m");
  EXPECT_EQ(ev.Str("SEX", a), "m");
}

TEST_F(ParticipantFieldsTest, LongNamesAndUnknownNamesAreDeclined) {
  ParticipantFields h(ev.participants, ev.customFields);
  EXPECT_FALSE(h.GetField(std::string(51, 'A'), fields::kModeAll, nullptr).accepted);
  EXPECT_FALSE(h.GetField("LASTNAMES", fields::kModeAll, nullptr).accepted);
  EXPECT_FALSE(h.GetField("AGE", fields::kModeAll, nullptr).accepted);
  EXPECT_TRUE(h.GetField("Transponder1", fields::kModeAll, nullptr).accepted);
}

TEST_F(ParticipantFieldsTest, ValuesOfEveryKindAndDefaultsWithoutARecord) {
  const gen::PartIDList pids{a, 9999, b, a};
  auto last = ev.Eval("LastName", pids);
  ASSERT_EQ(last.Kind(), variant::ListKind::kString);
  EXPECT_EQ(variant::ToString(last.Item(0)), "Muster");
  EXPECT_EQ(last.Item(1).getType(), variant::TypeRString);  // the empty text, not empty
  EXPECT_EQ(variant::ToString(last.Item(1)), "");
  EXPECT_EQ(variant::ToString(last.Item(2)), "Other");
  EXPECT_EQ(variant::ToString(last.Item(3)), "Muster");  // repeated number

  auto bib = ev.Eval("Bib", pids);
  ASSERT_EQ(bib.Kind(), variant::ListKind::kInt);
  EXPECT_EQ(bib.As<variant::IntList>()[0], 7);
  EXPECT_EQ(bib.As<variant::IntList>()[1], 0);
  EXPECT_EQ(ev.Typ("AgeGroup1", a), "int:99");  // the stored ID, no lookup
  EXPECT_EQ(ev.Typ("Status", a), "int:3");

  auto dob = ev.Eval("DateOfBirth", pids);
  ASSERT_EQ(dob.Kind(), variant::ListKind::kDate);
  EXPECT_EQ(dob.As<variant::DateList>()[0].String(), "1980-05-17");
  EXPECT_TRUE(dob.As<variant::DateList>()[1].Equal(date::Date()));  // undefined

  EXPECT_EQ(ev.Eval("Created", pids).Kind(), variant::ListKind::kDateTime);
  auto fee = ev.Eval("PaidEntryFee", pids);
  ASSERT_EQ(fee.Kind(), variant::ListKind::kDecimal);
  EXPECT_EQ(fee.As<variant::DecimalList>()[0], decimal::Decimal::FromInt(25));

  auto pid = ev.Eval("PID", {a, 9999, -5});
  EXPECT_EQ(pid.As<variant::IntList>()[0], a);
  EXPECT_EQ(pid.As<variant::IntList>()[1], 9999);
  EXPECT_EQ(pid.As<variant::IntList>()[2], -5);

  EXPECT_EQ(ev.Eval("LastName", {}).Len(), 0);
  EXPECT_EQ(ev.Eval("LastName", {}).Kind(), variant::ListKind::kString);
}

TEST_F(ParticipantFieldsTest, TemporaryCopiesAnswerTheirOwnData) {
  auto [copy, err] = ev.participants->GetDummyRecord(a, "t1");
  ASSERT_EQ(err, nullptr);
  copy->ChangeField(participant::FldLastName, RString("Changed"));
  const gen::PartID neg = copy->PID();
  ASSERT_LT(neg, 0);
  EXPECT_EQ(ev.Str("LastName", neg), "Changed");
  EXPECT_EQ(ev.Typ("Bib", neg), "int:7");
  EXPECT_EQ(ev.Typ("PID", neg), "int:" + std::to_string(neg));
  ev.participants->RemoveDummies("t1");
}

TEST_F(ParticipantFieldsTest, LanguageGivesWayToACustomFieldOfThatName) {
  auto before = ev.Get("Language");
  ASSERT_NE(dynamic_cast<const Field*>(before.get()), nullptr);
  EXPECT_EQ(ev.Str("Language", a), "de");

  model::CustomField def;
  def.Name = "Sprache";
  def.AltName = "language";
  def.Enabled = true;
  const int64_t id = ev.CustomField(def);
  ev.CustomValue(a, id, RString("fr"));
  ParticipantFields h(ev.participants, ev.customFields);
  EXPECT_FALSE(h.GetField("LANGUAGE", fields::kModeAll, nullptr).accepted);
  // The registry keeps what the column answered before under its text; a
  // text not asked before reaches the custom field.
  EXPECT_EQ(ev.Get("language")->ToString(false, 0), "Sprache");
  EXPECT_EQ(ev.Str("language", a), "fr");
}

TEST_F(ParticipantFieldsTest, BankDataAndPasswordNeverInTheClear) {
  EXPECT_EQ(ev.Str("IBAN", a), "DE89370400440532013XXX");
  EXPECT_EQ(ev.Str("AccountNo", a), "1234XXX");
  EXPECT_EQ(ev.Str("IBAN", b), "");

  // A stored participant keeps only the hash, which the column shows.
  participants::FieldChanges changes{{participant::FldPassword, RString("secret")}};
  ASSERT_EQ(ev.participants->UpdateParticipant(a, changes, true, true, job::OmnixJob{}), nullptr);
  const std::string hash = ev.Str("Password", a);
  EXPECT_TRUE(IsPasswordHash(hash)) << hash;
  EXPECT_EQ(hash.find("secret"), std::string::npos);

  // A temporary copy keeps the typed text: the column shows nothing.
  auto [copy, err2] = ev.participants->GetDummyRecord(0, "t2");
  ASSERT_EQ(err2, nullptr);
  copy->ChangeField(participant::FldPassword, RString("typed"));
  EXPECT_EQ(ev.Str("Password", copy->PID()), "");
  ev.participants->RemoveDummies("t2");
}

TEST_F(ParticipantFieldsTest, FilterKeepsOrderAndTasksShareOneField) {
  auto f = ev.Get("Bib");
  const gen::PartIDList pids{b, a, b, 9999};
  auto cond = ev.Get("LastName = \"Other\"");
  EXPECT_EQ(cond->Filter(pids, nullptr), (gen::PartIDList{b, b}));
  // A bib is answered by the bib index: the one participant with it.
  EXPECT_EQ(ev.Get("Bib = 8")->Filter(pids, nullptr), (gen::PartIDList{b}));
  EXPECT_EQ(ev.Get("Bib = 9")->Filter(pids, nullptr), (gen::PartIDList{}));

  std::vector<std::thread> ts;
  std::vector<std::vector<int64_t>> got(4);
  for (size_t t = 0; t < got.size(); ++t) {
    ts.emplace_back([&, t] {
      auto l = f->GetValueMulti(pids, nullptr).As<variant::IntList>();
      got[t].assign(l.begin(), l.end());
    });
  }
  for (auto& t : ts) t.join();
  for (const auto& g : got) EXPECT_EQ(g, (std::vector<int64_t>{8, 7, 8, 0}));
}

TEST_F(ParticipantFieldsTest, DependsOnTheParticipantEntity) {
  dependency::Dependency d;
  ev.Get("LastName")->AddDependency(d);
  EXPECT_EQ(d.GetEntityIDs(), (std::vector<int64_t>{ev.participants->EntityID()}));
}

TEST_F(ParticipantFieldsTest, TheAndChainFilterSeesTheColumn) {
  const fields::FilterTerm bib = fields::FilterTermOf(ev.Get("[Bib]"));
  EXPECT_EQ(bib.kind, fields::FilterTermKind::kParticipantColumn);
  EXPECT_EQ(bib.subField, fields::kBibColumn);
  const fields::FilterTerm sex = fields::FilterTermOf(ev.Get("Gender"));
  EXPECT_EQ(sex.kind, fields::FilterTermKind::kParticipantColumn);
  EXPECT_EQ(sex.subField, participant::FldSex);
}

}  // namespace
}  // namespace omnix::participantfields
