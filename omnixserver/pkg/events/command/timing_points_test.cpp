#include "omnixserver/pkg/events/command/timing_points.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omnixserver/pkg/events/command/command_testing.h"
#include "omnixserver/pkg/events/command/user_fields.h"
#include "omnixserver/pkg/events/memdb/gen/tables.h"

namespace omnix::command {
namespace {

using testing::TestEvent;

model::TimingPointRule rule(std::string tp, int64_t orderPos, std::string decoder = "") {
  model::TimingPointRule r;
  r.TimingPoint = std::move(tp);
  r.OrderPos = orderPos;
  r.DecoderID = std::move(decoder);
  return r;
}

model::UserDefinedField udf(std::string name, std::string expression) {
  model::UserDefinedField u;
  u.Name = std::move(name);
  u.Expression = std::move(expression);
  return u;
}

model::TimingPoint named(std::string name) {
  model::TimingPoint tp;
  tp.Name = std::move(name);
  return tp;
}

TEST(TimingPointRules, SaveGetDelete) {
  TestEvent ev;
  TimingPointRules rules(*ev.e, ev.hub->Sync());
  const int64_t settingsBefore = ev.e->ModJobIDs->GetMIDSettings();
  auto [ids, err] = rules.Save({rule("Finish", 300), rule("Start", 0, "D1")}, ev.jb);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ev.e->ModJobIDs->GetMIDSettings(), settingsBefore + 1);
  auto [second, gerr] = rules.GetByID(ids[1]);
  ASSERT_EQ(gerr, nullptr);
  EXPECT_EQ(second.OrderPos, 400);
  EXPECT_EQ(second.DecoderID, "D1");
  auto [all, aerr] = rules.Get();
  ASSERT_EQ(aerr, nullptr);
  EXPECT_EQ(all.size(), 2u);

  auto [none, nerr] = rules.GetByID(99);
  EXPECT_EQ(errors::Text(nerr), "timing point rule 99 not found");
  EXPECT_EQ(errors::No(nerr), gen::kErrNoNotFound);
  errors::Error derr = rules.Delete(99, ev.jb);
  EXPECT_EQ(errors::Text(derr), "timing point rule 99 not found");
  EXPECT_EQ(errors::No(derr), gen::kErrNoBadRequest);
  EXPECT_EQ(rules.Delete(ids[0], ev.jb), nullptr);
  EXPECT_EQ(rules.Get().value.size(), 1u);
}

TEST(TimingPoints, RenameFollowsAndRefusesExistingNames) {
  TestEvent ev;
  TimingPoints tps(*ev.e, ev.hub->Sync());
  ASSERT_EQ(tps.Save("", ev.jb, named("Finish")), nullptr);
  ASSERT_EQ(tps.Save("", ev.jb, named("Split")), nullptr);
  ev.AddResult(1, "Lap1", "Finish");
  ASSERT_EQ(TimingPointRules(*ev.e, ev.hub->Sync()).Save({rule("Finish", 0)}, ev.jb).err, nullptr);

  errors::Error err = tps.Save("Split", ev.jb, named("finish"));
  EXPECT_EQ(errors::Text(err), "timing point name existing");
  EXPECT_EQ(errors::No(err), gen::kErrNoBadRequest);
  EXPECT_EQ(errors::Text(tps.Save("", ev.jb, named(""))), "name must not be empty");

  // Another letter case of the same name is a rename; OrderPos 0 puts it last.
  ASSERT_EQ(tps.Save("Finish", ev.jb, named("finish")), nullptr);
  auto [list, lerr] = tps.Get();
  ASSERT_EQ(lerr, nullptr);
  std::vector<std::string> names;
  for (const auto& tp : list) names.push_back(tp.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Split", "finish"}));
  EXPECT_EQ(TimingPointRules(*ev.e, ev.hub->Sync()).Get().value.at(0).TimingPoint, "finish");
  EXPECT_EQ(ev.e->Results->GetByID(1).value->Location, "finish");
}

TEST(TimingPoints, DeleteTakesRulesAndRawData) {
  TestEvent ev;
  TimingPoints tps(*ev.e, ev.hub->Sync());
  ASSERT_EQ(tps.Save("", ev.jb, named("Finish")), nullptr);
  ASSERT_EQ(TimingPointRules(*ev.e, ev.hub->Sync()).Save({rule("Finish", 0)}, ev.jb).err, nullptr);
  model::RawData rd;
  rd.TimingPoint = "Finish";
  rd.Time = decimal::Decimal::FromInt(10);
  ASSERT_EQ(ev.e->RawData->Add(rd), nullptr);

  errors::Error err = tps.Delete("Nowhere", ev.jb);
  EXPECT_EQ(errors::Text(err), "timing point \"Nowhere\" not found");
  EXPECT_EQ(errors::No(err), gen::kErrNoBadRequest);
  ASSERT_EQ(tps.Delete("finish", ev.jb), nullptr);
  EXPECT_TRUE(tps.Get().value.empty());
  EXPECT_TRUE(TimingPointRules(*ev.e, ev.hub->Sync()).Get().value.empty());
  EXPECT_EQ(ev.e->RawData->Count({}, {}).value, 0);
}

TEST(UserFields, SetChecksNames) {
  struct Case {
    std::string name;                           // what is tested
    std::vector<model::UserDefinedField> list;  // the definitions
    std::string want;                           // the error, empty for none
  };
  const std::vector<Case> cases = {
      {"no name", {udf("", "1")}, "no name given"},
      {"not unique", {udf("Age2", "1"), udf("age2", "2")}, "name \"age2\" not unique"},
      {"participant field",
       {udf("Lastname", "1")},
       "Name \"Lastname\" not accepted, cannot have duplicate names. This is a field of type "
       "\"participant field\""},
      {"result name", {udf("Lap1", "[Bib]")}, ""},
      {"self reference", {udf("Velo", "[Velo]*2")}, "Velo has a self reference"},
      {"single field", {udf("Velo", "[Velo]")}, ""},
      {"plain", {udf("Double", "[Bib]*2"), udf("Pct(a;b)", "a/b*100")}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestEvent ev;
    ev.AddResult(1, "Lap1", "Finish");
    UserFields uf(*ev.e, ev.hub->Sync());
    const int64_t before = ev.e->ModJobIDs->GetMIDSettings();
    errors::Error err = uf.Set(c.list, ev.jb);
    EXPECT_EQ(errors::Text(err), c.want);
    if (!c.want.empty()) {
      EXPECT_EQ(errors::No(err), gen::kErrNoBadRequest);
      EXPECT_TRUE(uf.Get().empty());
      continue;
    }
    EXPECT_EQ(ev.e->ModJobIDs->GetMIDSettings(), before + 1);
    std::vector<model::UserDefinedField> got = uf.Get();
    ASSERT_EQ(got.size(), c.list.size());
    EXPECT_EQ(got[0].Name, c.list[0].Name);
  }
}

TEST(UserFields, UniquenessIsCheckedBeforeTheLock) {
  TestEvent ev;
  UserFields uf(*ev.e, ev.hub->Sync());
  const int64_t before = ev.e->ModJobIDs->GetMIDGeneral();
  EXPECT_NE(uf.Set({udf("Age2", "1"), udf("AGE2", "1")}, ev.jb), nullptr);
  EXPECT_EQ(ev.e->ModJobIDs->GetMIDGeneral(), before);  // no write job ran
}

TEST(UserFields, NewFieldIsUsable) {
  TestEvent ev;
  gen::PartID pid = ev.AddParticipant(21);
  ASSERT_EQ(UserFields(*ev.e, ev.hub->Sync()).Set({udf("Double", "[Bib]*2")}, ev.jb), nullptr);
  fields::FieldPtr f = ev.e->Fields->GetField("Double", nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(variant::ToInt(f->GetValue(pid, gen::NewGetValueEnv().get())), 42);
}

}  // namespace
}  // namespace omnix::command
