// Split fields through an event opened by the engine: the name grammar with
// its canonical names and refusals, placeholders, times, distances, speeds
// and paces in both unit systems, ranks and gaps, sorting and dependencies.
#include "omnixserver/pkg/events/engine/fields/splitfields/split_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omnixserver/pkg/events/engine/core/open_event_testing.h"

namespace omnix::splitfields {
namespace {

using engine::testing::OpenEvent;
using Texts = std::vector<std::string>;

decimal::Decimal Sec(int64_t s) { return decimal::Decimal::FromInt(s); }

// Contest 1 (time format "h:mm:ss") with the splits Km5 (5000 m), Finish
// (10000 m), A and A.B; a reaches Km5 after 1500 s and Finish after 3100 s,
// b Km5 after 1600 s and Finish after 3000 s, c Km5 after 1500 s only, d
// nothing.
class SplitFieldsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model::Contest c;
    c.ID = 1;
    c.Name = "Ten";
    c.TimeFormat = "h:mm:ss";
    ASSERT_EQ(ev->Contests->InsertChange(0, c).err, nullptr);
    std::vector<model::Split> defs;
    int64_t id = 0;
    for (auto [name, distance] :
         {std::pair<std::string, int64_t>{"Km5", 5000}, {"Finish", 10000}, {"A", 0}, {"A.B", 0}}) {
      model::Split s;
      s.ID = -(++id);
      s.Contest = 1;
      s.Name = name;
      s.TimingPoint = name;
      s.OrderPos = id * 10;
      s.Distance = Sec(distance);
      defs.push_back(s);
    }
    auto [ids, err] = ev->Splits->InsertChange(defs);
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    a = ev.Add(1, 1);
    b = ev.Add(2, 1);
    c3 = ev.Add(3, 1);
    d = ev.Add(4, 1);
    detect(a, "Km5", 1500);
    detect(a, "Finish", 3100);
    detect(b, "Km5", 1600);
    detect(b, "Finish", 3000);
    detect(c3, "Km5", 1500);
    ev->Dependencies->Solve();
    all = {a, b, c3, d};
  }

  void detect(gen::PartID pid, const std::string& tp, int64_t t) {
    model::RawData r;
    r.PID = ev->PartIDs()->IDByPID(pid).value;
    r.TimingPoint = tp;
    r.Time = Sec(t);
    ASSERT_EQ(ev->RawData->Add(r), nullptr);
  }

  std::shared_ptr<const Field> field(std::string_view text) {
    fields::FieldPtr f = ev.Get(text);
    if (!f) return nullptr;
    return std::dynamic_pointer_cast<const Field>(f->Self(nullptr));
  }

  OpenEvent ev;
  gen::PartID a = 0, b = 0, c3 = 0, d = 0;
  gen::PartIDList all;
};

TEST_F(SplitFieldsTest, NamesGiveKindFormatAndCanonicalName) {
  struct Case {
    std::string name;
    SubFieldSplit kind;
    SubFieldFormat format;
    std::string text;  // empty: refused
  };
  const std::vector<Case> cases = {
      {"finish", 4, 3, "Finish"},
      {"FINISH.gun.decimal", 1, 1, "Finish.Gun.Decimal"},
      {"Finish.Predicted.Next.Chip", 2, 3, "Finish.Next.Predicted.Chip"},
      {"Finish.Next.Predicted.Chip", 2, 3, "Finish.Next.Predicted.Chip"},
      {"Finish.Prev.Prev", 4, 3, "Finish.Prev.Prev"},
      {"Finish.Decimal.Whatever", 4, 1, "Finish.Decimal"},
      {"Finish.Gun.SpeedOrPace.Whatever", 16, 3, "Finish.Gun.SpeedOrPace"},
      {"Finish.Sector.SpeedOrPace.Whatever", 0, 0, ""},
      {"Finish.Sector.SpeedOrPace", 20, 3, "Finish.Sector.SpeedOrPace"},
      {"Finish.Exists", 21, 0, "Finish.TimeSet"},
      {"Finish.Positive", 21, 0, "Finish.TimeSet"},
      {"Finish.TimeSet.Decimal", 0, 0, ""},
      {"Finish.Sector.TimeSet.Decimal", 21, 1, "Finish.TimeSet.Decimal"},
      {"Finish.Distance", 7, 24, "Finish.Distance.Meter"},
      {"Finish.Distance.Meter", 7, 24, "Finish.Distance.Meter"},
      {"Finish.Distance.Miles", 7, 26, "Finish.Distance.Miles"},
      {"Finish.Distance.Feet", 0, 0, ""},
      {"Finish.Distance.KM.X", 0, 0, ""},
      {"Finish.Sector.Distance.KM", 8, 25, "Finish.Sector.Distance.KM"},
      {"Finish.Gun.Speed.Rounded", 0, 0, ""},
      {"Finish.Chip.Pace.Decimal", 14, 1, "Finish.Chip.Pace.Decimal"},
      {"Finish.Overall", 30, 4, "Finish.Overall"},
      {"Finish.Overall.Top", 0, 0, ""},
      {"Finish.Overall.Top.Bib", 30, 20, "Finish.Overall.Top.BIB"},
      {"Finish.Overall.P.X", 0, 0, ""},
      {"Finish.GapTop", 0, 0, ""},
      {"Finish.Chip.Gender.GapPrev.Decimal", 40, 13, "Finish.Chip.Gender.GapPrev.Decimal"},
      {"Finish.TOD.AgeGroup.Th", 35, 6, "Finish.TOD.AgeGroup.Th"},
      {"Finish.Sector.Overall.GapLast.Rounded", 42, 18, "Finish.Sector.Overall.GapLast.Rounded"},
      {"Finish.AutoRank.Max", 29, 7, "Finish.AutoRank.Max"},
      {"Finish.Name", 22, 0, "Finish.Name"},
      {"Finish.Name.X", 0, 0, ""},
      {"Finish.SplitCount", 28, 0, "Finish.SplitCount"},
      {"Finish.DistanceUnit", 45, 0, "Finish.DistanceUnit"},
      {"Finish.", 0, 0, ""},
      {"Finish..Gun", 0, 0, ""},
      {"FinishLine.Gun", 0, 0, ""},
      {"A.B.Gun", 1, 3, "A.B.Gun"},
      {"A.Gun", 1, 3, "A.Gun"},
      {"{selector}.chip", 2, 3, "{Selector}.Chip"},
      {"{LastSplit}.Overall.P", 30, 5, "{LastSplit}.Overall.P"},
  };
  for (const Case& c : cases) {
    auto f = field(c.name);
    if (c.text.empty()) {
      EXPECT_EQ(f, nullptr) << c.name << " gave " << (f ? f->ToString(false, 0) : "");
      continue;
    }
    ASSERT_NE(f, nullptr) << c.name;
    EXPECT_EQ(f->SubField, c.kind) << c.name;
    EXPECT_EQ(f->SubFieldFormat, c.format) << c.name;
    EXPECT_EQ(f->ToString(false, 0), c.text) << c.name;
  }
  auto f = field("A.B.Gun");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->SplitName, "A.B");
  f = field("Finish.Predicted.Next.Chip");
  EXPECT_TRUE(f->Predicted);
  EXPECT_EQ(f->PrevNext, 1);
}

TEST(SplitFieldsGapFormat, OptionalUpToTheSeconds) {
  EXPECT_EQ(gapTimeFormat("hh:mm:ss", false), "HH:MM:ss");
  EXPECT_EQ(gapTimeFormat("h:mm:ss,kk", false), "H:MM:Ss,kk");
  EXPECT_EQ(gapTimeFormat("m:ss", false), "M:ss");
  EXPECT_EQ(gapTimeFormat("m:ss", true), "+M:ss");
  EXPECT_EQ(gapTimeFormat("", true), "+HH:MM:Ss");
  EXPECT_EQ(gapTimeFormat("s", false), "s");
}

TEST_F(SplitFieldsTest, TimesDistancesSpeedsAndPaces) {
  EXPECT_EQ(ev.Texts("Km5.Gun.Decimal", all), (Texts{"1500", "1600", "1500", ""}));
  EXPECT_EQ(ev.Texts("Finish.TimeSet", all), (Texts{"1", "1", "0", "0"}));
  EXPECT_EQ(ev.Texts("Km5.Speed.Decimal", all), (Texts{"12", "11.25", "12", ""}));
  EXPECT_EQ(ev.Texts("Km5.Speed", all), (Texts{"12.0", "11.2", "12.0", ""}));
  EXPECT_EQ(ev.Texts("Km5.Pace.Decimal", all), (Texts{"300", "320", "300", ""}));
  EXPECT_EQ(ev.Texts("Km5.Pace", all), (Texts{"5:00", "5:20", "5:00", ""}));
  EXPECT_EQ(ev.Texts("Finish.Distance.KM", {a}), (Texts{"10"}));
  EXPECT_EQ(ev.Texts("Finish.Distance.Miles", {a}), (Texts{"6.2137"}));
  EXPECT_EQ(ev.Texts("Finish.Sector.Distance", {a}), (Texts{"5000"}));
  EXPECT_EQ(ev.Texts("Finish.Sector.Decimal", {a, b}), (Texts{"1600", "1400"}));

  // Miles: "UnitsOfMeasurement" other than 0.
  ASSERT_EQ(ev->Settings->SaveValue("UnitsOfMeasurement", variant::RInt(1), 0, 0).err, nullptr);
  EXPECT_EQ(ev.Texts("Km5.Speed.Decimal", {a}), (Texts{"7.4565"}));
  EXPECT_EQ(ev.Texts("Km5.Speed", {a}), (Texts{"7.4"}));
  EXPECT_EQ(ev.Texts("Km5.Pace.Decimal", {a}), (Texts{"482.802"}));
  EXPECT_EQ(ev.Texts("Km5.Pace", {a}), (Texts{"8:02"}));
}

TEST_F(SplitFieldsTest, RanksAndGapsAtASplit) {
  // a and c tie at Km5; d has no time there.
  EXPECT_EQ(ev.Texts("Km5.Overall", all), (Texts{"1", "3", "1", "-1"}));
  EXPECT_EQ(ev.Texts("Km5.Overall.P", all), (Texts{"1.", "3.", "1.", ""}));
  EXPECT_EQ(ev.Texts("Finish.Overall.Th", all), (Texts{"2nd", "1st", "", ""}));
  EXPECT_EQ(ev.Texts("Finish.Overall.GapTop", all), (Texts{"+1:40", "--", "", ""}));
  EXPECT_EQ(ev.Texts("Finish.Overall.GapPrev", all), (Texts{"+1:40", "--", "", ""}));
  EXPECT_EQ(ev.Texts("Finish.Overall.GapNext", all), (Texts{"--", "-1:40", "", ""}));
  EXPECT_EQ(ev.Texts("Finish.Overall.GapTop.Decimal", all), (Texts{"100", "0", "", ""}));
  EXPECT_EQ(ev.Texts("Finish.Overall.Top.Bib", all), (Texts{"2", "2", "", ""}));
  // Each participant at its own last split.
  EXPECT_EQ(ev.Texts("{LastSplit}.Overall", all), (Texts{"2", "1", "1", ""}));
  // The split after Km5 is Finish.
  EXPECT_EQ(ev.Texts("Km5.Next.Overall", all), ev.Texts("Finish.Overall", all));
}

TEST_F(SplitFieldsTest, PlaceholdersSortingAndDependencies) {
  gen::GetValueEnv env;
  env.Selector = "Finish";
  auto sel = ev.Get("{Selector}.Gun.Decimal");
  ASSERT_NE(sel, nullptr);
  EXPECT_EQ(sel->GetValueMulti({a}, &env).Item(0).toString(), "3100");
  env.Selector = "";
  EXPECT_EQ(sel->GetValueMulti({c3}, &env).Item(0).toString(), "1500");  // its last split
  auto legs = ev.Get("{Selector.Legs}.Name");
  EXPECT_EQ(legs->GetValueMulti({a}, &env).Item(0).toString(), "");

  auto gun = field("Finish.Gun");
  auto sort = std::dynamic_pointer_cast<const Field>(gun->SelfForSort(0));
  ASSERT_NE(sort, nullptr);
  EXPECT_EQ(sort->ToString(false, 0), "Finish.Gun.Decimal");
  auto rounded = field("Finish.Gun.Rounded");
  EXPECT_EQ(rounded->SelfForSort(0).get(), rounded.get());

  dependency::Dependency dep;
  field("Finish.Gender")->AddDependency(dep);
  EXPECT_TRUE(dep.HasEntityID(ev->Splits->EntityID()));
  EXPECT_EQ(dep.GetEntityIDs().size(), 2u);  // and the automatic ranking
}

}  // namespace
}  // namespace omnix::splitfields
