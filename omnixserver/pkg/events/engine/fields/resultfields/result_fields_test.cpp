// Result fields through an event opened by the engine: the names of every
// family with their canonical text forms, the values they read, the two
// chain entries (numbered names before, user names after) and the chain
// order of events from 2024, sorting, dependencies and refusals.
#include "omnixserver/pkg/events/engine/fields/resultfields/result_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omnixserver/pkg/events/engine/core/open_event_testing.h"

namespace omnix::resultfields {
namespace {

using engine::testing::OpenEvent;
using Texts = std::vector<std::string>;

decimal::Decimal dec(std::string_view s) {
  auto [d, err] = decimal::Decimal::FromString(s);
  EXPECT_EQ(err, nullptr) << s;
  return d;
}

// Results 5 "Marathon" and 7 "Leg.A" (manual), contest 1 with its finish
// in result 5 and a T0 of 10 s; participant a has times in both,
// b in none.
class ResultFieldsTest : public ::testing::Test {
 protected:
  void SetUp() override { fill(ev); }

  static void fill(OpenEvent& ev) {
    model::Contest c;
    c.ID = 1;
    c.Name = "Run";
    c.FinishResult = 5;
    c.TimeDifference = decimal::Decimal::FromInt(10);
    ASSERT_EQ(ev->Contests->InsertChange(0, c).err, nullptr);
    std::vector<omnix::results::ResultWithOldID> defs(2);
    defs[0].ID = 5;
    defs[0].Name = "Marathon";
    defs[1].ID = 7;
    defs[1].Name = "Leg.A";
    ASSERT_EQ(ev->Results->InsertChange(defs), nullptr);
  }

  void times() {
    a = ev.Add(1, 1);
    b = ev.Add(2, 1);
    ASSERT_EQ(ev->Results->InsertChangeTime(a, 5, dec("3725.5"), "photo", true, "t", "t"), nullptr);
    ASSERT_EQ(ev->Results->InsertChangeTime(a, 7, dec("600"), "", true, "t", "t"), nullptr);
    ev->Dependencies->Solve();
  }

  OpenEvent ev;
  gen::PartID a = 0, b = 0;
};

TEST_F(ResultFieldsTest, NamesGiveTheirResultCodeAndTextForm) {
  struct Case {
    std::string name;
    int64_t result;
    SubFieldResult code;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"time", -1, kText, "Time"},
      {"Time", -1, kText, "Time"},
      {"TIMETEXT", -1, kText, "Time"},
      {"Finished", -1, kTimeSet, "Finished"},
      {"TimeSet", -1, kTimeSet, "Finished"},
      {"RoundedTime", -1, kRounded, "RoundedTime"},
      {"DecimalTime", -1, kDecimal, "DecimalTime"},
      {"TimeInfo", -1, kInfo, "TimeInfo"},
      {"Started", -3, kExists, "Started"},
      {"MinTimeID", 0, kMinTimeID, "MinTimeID"},
      {"MaxTimeID", 0, kMaxTimeID, "MaxTimeID"},
      {"NumberOfTimes", 0, kNumberOfTimes, "NumberOfTimes"},
      {"TimeDifference", 0, kDecimal, "Time0.Decimal"},
      {"TimeDifferenceText", 0, kText, "Time0.Text"},
      {"FinishTimeLimit", -2, kDecimal, "FinishTimeLimit"},
      {"FinishTimeLimitText", -2, kText, "FinishTimeLimitText"},
      {"T0", 0, kDecimal, "Time0.Decimal"},
      {"Time0", 0, kText, "Time0.Text"},
      {"TR0", 0, kRounded, "Time0.Rounded"},
      {"T5", 5, kDecimal, "Time5.Decimal"},
      {"tr5", 5, kRounded, "Time5.Rounded"},
      {"Time5", 5, kText, "Time5.Text"},
      {"TimeText5", 5, kText, "Time5.Text"},
      {"TimeSet5", 5, kTimeSet, "Time5.TimeSet"},
      {"Time5.Positive", 5, kTimeSet, "Time5.TimeSet"},
      {"DecimalTime5", 5, kDecimal, "Time5.Decimal"},
      {"RoundedTime5", 5, kRounded, "Time5.Rounded"},
      {"TimeInfo5", 5, kInfo, "Time5.Info"},
      {"Time5.Name", 5, kName, "Time5.Name"},
      {"Time5.Overwritten", 5, kOverwritten, "Time5.Overwritten"},
      {"Time5.Exists", 5, kExists, "Time5.Exists"},
      {"Time.Decimal", -1, kDecimal, "DecimalTime"},
      {"Time.Exists", -1, kExists, "Time.Exists"},
      {"Time.Name", -1, kName, "Time.Name"},
      {"Time.Overwritten", -1, kOverwritten, "Time.Overwritten"},
      {"MARATHON", 5, kText, "Marathon.Text"},
      {"marathon.rounded", 5, kRounded, "Marathon.Rounded"},
      {"Marathon.Info", 5, kInfo, "Marathon.Info"},
      {"Leg.A", 7, kText, "Leg.A.Text"},
      {"leg.a.decimal", 7, kDecimal, "Leg.A.Decimal"},
  };
  for (const Case& c : cases) {
    fields::FieldPtr f = ev.Get(c.name);
    ASSERT_NE(f, nullptr) << c.name;
    const auto* rf = dynamic_cast<const Field*>(f->Self(nullptr).get());
    ASSERT_NE(rf, nullptr) << c.name;
    EXPECT_EQ(rf->ResultID, c.result) << c.name;
    EXPECT_EQ(rf->SubField, c.code) << c.name;
    EXPECT_EQ(f->ToString(false, 0), c.text) << c.name;
    // The text form names the same field.
    const auto* again = dynamic_cast<const Field*>(ev.Get(c.text)->Self(nullptr).get());
    ASSERT_NE(again, nullptr) << c.text;
    EXPECT_EQ(again->ResultID, c.result) << c.text;
    EXPECT_EQ(again->SubField, c.code) << c.text;
  }
}

TEST_F(ResultFieldsTest, NamesOutsideTheGrammarAreRefused) {
  ResultFields h(ev->Results, ev->Fields.get());
  const std::vector<std::string> refused = {
      "T",
      "T8",
      "Time8",
      "TR8",
      "TimeSet8",
      "Time5.Foo",
      "Time.Foo",
      "Time.",
      "Time5.",
      "Marathon.",
      "Marathon.Foo",
      "Nothing",
      "T-1",
      "T99999999999999999999999",
      ".Decimal",
  };
  for (const std::string& n : refused) {
    EXPECT_FALSE(h.GetField(n, fields::kModeAll, nullptr).accepted) << n;
  }
  // A name of 101 bytes is refused even when a result has that name.
  const std::string longName(101, 'L');
  std::vector<omnix::results::ResultWithOldID> defs(2);
  defs[0].ID = 9;
  defs[0].Name = longName;
  defs[1].ID = 10;
  defs[1].Name = longName.substr(1);
  ASSERT_EQ(ev->Results->InsertChange(defs), nullptr);
  EXPECT_FALSE(h.GetField(longName, fields::kModeAll, nullptr).accepted);
  EXPECT_TRUE(h.GetField(longName.substr(1), fields::kModeAll, nullptr).accepted);
  // Modes split the families; unknown modes refuse.
  EXPECT_TRUE(h.GetField("T5", fields::kModeFixedNames, nullptr).accepted);
  EXPECT_FALSE(h.GetField("T5", fields::kModeUserNames, nullptr).accepted);
  EXPECT_FALSE(h.GetField("Marathon", fields::kModeFixedNames, nullptr).accepted);
  EXPECT_TRUE(h.GetField("Marathon", fields::kModeUserNames, nullptr).accepted);
  EXPECT_FALSE(h.GetField("Time", 3, nullptr).accepted);
}

TEST_F(ResultFieldsTest, ValuesOfEveryCode) {
  times();
  struct Case {
    std::string name;
    Texts values;  // for a, b
  };
  const std::vector<Case> cases = {
      {"T5", {"3725.5", ""}},
      {"Time5", {"1:02:05,50", ""}},
      {"Marathon.Exists", {"1", "0"}},
      {"Time5.Positive", {"1", "0"}},
      {"TimeInfo5", {"photo", ""}},
      {"Marathon.Name", {"Marathon", "Marathon"}},
      {"Time5.Overwritten", {"0", "0"}},
      // The finish result follows the contest's finish result 5.
      {"DecimalTime", {"3725.5", ""}},
      {"Finished", {"1", "0"}},
      {"T0", {"10", "10"}},
      {"Leg.A.Decimal", {"600", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(ev.Texts(c.name, {a, b}), c.values) << c.name;
  // A result deleted after its field was made reads empty values.
  fields::FieldPtr held = ev.Get("Time7.Decimal")->Self(nullptr);
  ASSERT_EQ(ev->Results->Delete({7}), nullptr);
  const variant::RList l = held->GetValueMulti({a, b}, nullptr);
  ASSERT_EQ(l.Len(), 2);
  EXPECT_TRUE(l.Item(0).IsEmpty());
  EXPECT_TRUE(l.Item(1).IsEmpty());
  // ... and the name no longer resolves to it.
  EXPECT_EQ(dynamic_cast<const Field*>(ev.Get("T7")->Self(nullptr).get()), nullptr);
}

TEST_F(ResultFieldsTest, ATimeTextSortsByTheDecimalTime) {
  fields::FieldPtr f = ev.Get("Time5")->Self(nullptr);
  fields::FieldPtr sorted = f->SelfForSort(0);
  const auto* s = dynamic_cast<const Field*>(sorted.get());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->ResultID, 5);
  EXPECT_EQ(s->SubField, kDecimal);
  EXPECT_EQ(s->ToString(false, 0), "Time5.Decimal");
  fields::FieldPtr r = ev.Get("TR5")->Self(nullptr);
  EXPECT_EQ(r->SelfForSort(0), r);
  // Sorting a query by the time text (as callers do, through SelfForSort)
  // orders 9:59 before 10:00:00.
  const gen::PartID x = ev.Add(10, 1), y = ev.Add(11, 1);
  ASSERT_EQ(ev->Results->InsertChangeTime(x, 5, dec("36000"), "", true, "t", "t"), nullptr);
  ASSERT_EQ(ev->Results->InsertChangeTime(y, 5, dec("599"), "", true, "t", "t"), nullptr);
  ev->Dependencies->Solve();
  gen::GetValueEnv env;
  fields::Query q = ev->Fields->GetQuery(ev.Get("TimeSet5"), {ev.Get("Time5")->SelfForSort(0)},
                                         {fields::kSortAscending}, nullptr, 0, 0, &env);
  EXPECT_EQ(q.ResultArray(), (gen::PartIDList{y, x}));
}

TEST_F(ResultFieldsTest, DependenciesNameTheCalculators) {
  dependency::Dependency d;
  ev.Get("T5")->AddDependency(d);
  auto [calc, found] = ev->Results->GetCalculator(5);
  ASSERT_TRUE(found);
  EXPECT_EQ(d.GetEntityIDs(), (std::vector<int64_t>{calc->EntityID()}));
  EXPECT_FALSE(d.InterRecordDependency);
  dependency::Dependency all;
  ev.Get("NumberOfTimes")->AddDependency(all);
  EXPECT_TRUE(all.HasEntityID(calc->EntityID()));
  // A result field is a result term for the filter of AND chains.
  const fields::FilterTerm t = fields::FilterTermOf(ev.Get("TimeSet5")->Self(nullptr));
  EXPECT_EQ(t.kind, fields::FilterTermKind::kResult);
  EXPECT_EQ(t.id, 5);
  EXPECT_EQ(t.subField, fields::kResultSubFieldTimeSet);
}

// A formula result over a result field follows a changed time.
TEST_F(ResultFieldsTest, FormulaResultsFollowTheTimesTheyName) {
  times();
  std::vector<omnix::results::ResultWithOldID> defs(1);
  defs[0].ID = 11;
  defs[0].Name = "Plus";
  defs[0].Formula = "[Marathon.Decimal]+[Time7.Decimal]";
  ASSERT_EQ(ev->Results->InsertChange(defs), nullptr);
  ev->Dependencies->Solve();
  EXPECT_EQ(ev.Texts("T11", {a}), (Texts{"4325.5"}));
  ASSERT_EQ(ev->Results->InsertChangeTime(a, 7, dec("700"), "", true, "t", "t"), nullptr);
  ev->Dependencies->Solve();
  EXPECT_EQ(ev.Texts("T11", {a}), (Texts{"4425.5"}));
}

TEST(ResultFieldsParse, SubFields) {
  const std::vector<std::pair<std::string, ParsedSubField>> cases = {
      {"text", {kText, true}},
      {"INFO", {kInfo, true}},
      {"Name", {kName, true}},
      {"exists", {kExists, true}},
      {"Decimal", {kDecimal, true}},
      {"ROUNDED", {kRounded, true}},
      {"TimeSet", {kTimeSet, true}},
      {"positive", {kTimeSet, true}},
      {"Overwritten", {kOverwritten, true}},
      {"", {0, false}},
      {"Foo", {0, false}},
      {"text ", {0, false}},
  };
  for (const auto& [text, want] : cases) {
    const ParsedSubField got = ParseSubField(text);
    EXPECT_EQ(got.ok, want.ok) << text;
    EXPECT_EQ(got.code, want.code) << text;
  }
}

// A user result called T7 while result 7 does not exist: the numbered form
// refuses it and the user-name entry finds it; a result numbered 7 takes the
// name back.
TEST(ResultFieldsChain, NumberedNamesWinOverUserNames) {
  OpenEvent ev;
  std::vector<omnix::results::ResultWithOldID> defs(1);
  defs[0].ID = 3;
  defs[0].Name = "T7";
  ASSERT_EQ(ev->Results->InsertChange(defs), nullptr);
  const gen::PartID p = ev.Add(1, 0);
  ASSERT_EQ(ev->Results->InsertChangeTime(p, 3, decimal::Decimal::FromInt(33), "", true, "t", "t"),
            nullptr);
  ev->Dependencies->Solve();
  EXPECT_EQ(ev.Get("T7")->ToString(false, 0), "T7.Text");
  EXPECT_EQ(ev.Text("T7", p), "00:00:33");
  std::vector<omnix::results::ResultWithOldID> seven(1);
  seven[0].ID = 7;
  seven[0].Name = "Seven";
  ASSERT_EQ(ev->Results->InsertChange(seven), nullptr);
  // The cached text resolves again after the change of names.
  EXPECT_EQ(ev.Get("T7")->ToString(false, 0), "Time7.Decimal");
  EXPECT_EQ(ev.Text("T7", p), "");
}

// A user field named like a result: from 2024 on the user's name wins, in
// older events the result.
TEST(ResultFieldsChain, UserFieldsWinFrom2024) {
  const std::string userFields = R"([{"Name":"Marathon","Expression":"42","Note":"","Group":""},)"
                                 R"({"Name":"T5","Expression":"43","Note":"","Group":""}])";
  struct Case {
    std::string date;
    std::string marathon;  // value of [Marathon]
    std::string t5;        // value of [T5]
  };
  const std::vector<Case> cases = {
      {"2024-03-01", "42", "43"},
      {"2023-12-31", "01:00:00", "3600"},
  };
  for (const Case& c : cases) {
    OpenEvent ev({{"EventDate", c.date}, {"UserFields", userFields}});
    std::vector<omnix::results::ResultWithOldID> defs(1);
    defs[0].ID = 5;
    defs[0].Name = "Marathon";
    ASSERT_EQ(ev->Results->InsertChange(defs), nullptr);
    const gen::PartID p = ev.Add(1, 0);
    ASSERT_EQ(
        ev->Results->InsertChangeTime(p, 5, decimal::Decimal::FromInt(3600), "", true, "t", "t"),
        nullptr);
    ev->Dependencies->Solve();
    EXPECT_EQ(ev.Text("[Marathon]", p), c.marathon) << c.date;
    EXPECT_EQ(ev.Text("[T5]", p), c.t5) << c.date;
  }
}

// A custom field named like a result: from 2024 on the custom field wins,
// in older events the result.
TEST(ResultFieldsChain, CustomFieldsWinFrom2024) {
  struct Case {
    std::string date;
    std::string value;  // of [Marathon]
  };
  const std::vector<Case> cases = {{"2024-01-01", "custom"}, {"2023-06-30", "01:00:00"}};
  for (const Case& c : cases) {
    OpenEvent ev({{"EventDate", c.date}});
    std::vector<omnix::results::ResultWithOldID> defs(1);
    defs[0].ID = 5;
    defs[0].Name = "Marathon";
    ASSERT_EQ(ev->Results->InsertChange(defs), nullptr);
    model::CustomField cf;
    cf.Name = "Marathon";
    cf.Enabled = true;
    auto [ids, err] = ev->CustomFields->InsertChange({cf});
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    const gen::PartID p = ev.Add(1, 0);
    ASSERT_EQ(
        ev->CustomFields->SaveValue(p, ids.at(0), variant::RString("custom"), true, nullptr).err,
        nullptr);
    ASSERT_EQ(
        ev->Results->InsertChangeTime(p, 5, decimal::Decimal::FromInt(3600), "", true, "t", "t"),
        nullptr);
    ev->Dependencies->Solve();
    EXPECT_EQ(ev.Text("[Marathon]", p), c.value) << c.date;
    // The numbered name is the result's in both.
    EXPECT_EQ(ev.Text("[T5]", p), "3600") << c.date;
  }
}

}  // namespace
}  // namespace omnix::resultfields
