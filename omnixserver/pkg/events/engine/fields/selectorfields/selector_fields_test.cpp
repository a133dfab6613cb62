// Selector fields: reading the selector text, the formula each field stands
// for under a selector, the values through an event opened by the engine,
// and the name of the last selected result with its display text.
#include "omnixserver/pkg/events/engine/fields/selectorfields/selector_fields.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "omnixserver/pkg/events/engine/core/open_event_testing.h"

namespace omnix::selectorfields {
namespace {

using engine::testing::OpenEvent;
using Texts = std::vector<std::string>;

std::unique_ptr<gen::GetValueEnv> withSelector(std::string selector) {
  auto env = std::make_unique<gen::GetValueEnv>();
  env->Selector = std::move(selector);
  return env;
}

TEST(SelectorParse, LinesNumbersAndDisplayTexts) {
  struct Case {
    std::string selector;
    std::vector<selectorEntry> entries;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"3:Half\r\n5,6:Full", {{3, 0, "Half"}, {5, 6, "Full"}}},
      {"3\r\n\r\n7", {{3, 0, ""}, {-1, 0, ""}, {7, 0, ""}}},
      {"3,x,9\r\n4,5,6", {{3, -1, ""}, {4, 5, ""}}},
      {":5", {{-1, 0, ""}}},
      {"5:a:b", {{5, 0, "a:b"}}},
      {" 5", {{-1, 0, ""}}},
      {"3\n5", {{-1, 0, ""}}},
      {"5\r\n", {{5, 0, ""}, {-1, 0, ""}}},
  };
  for (const Case& c : cases) {
    const std::vector<selectorEntry> got = parseSelector(withSelector(c.selector).get());
    ASSERT_EQ(got.size(), c.entries.size()) << c.selector;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].resultID, c.entries[i].resultID) << c.selector << " line " << i;
      EXPECT_EQ(got[i].resultID2, c.entries[i].resultID2) << c.selector << " line " << i;
      EXPECT_EQ(got[i].showAs, c.entries[i].showAs) << c.selector << " line " << i;
    }
  }
  EXPECT_TRUE(parseSelector(nullptr).empty());
}

TEST(SelectorSubstitute, FormulaOfEachFieldUnderASelector) {
  struct Case {
    std::string selector;
    subFieldData code;
    std::string formula;
  };
  const std::vector<Case> cases = {
      {"3\r\n5\r\n7", kSelectorTime, "TTLast(3;5;7)"},
      {"3\r\n5\r\n7", kSelectorTimeText, "TTLastText(3;5;7)"},
      {"3\r\n5\r\n7", kSelectorID, "TTLastID(3;5;7)"},
      {"3\r\n5\r\n7", kSelectorTimeSet, "TTLast(3;5;7)>0"},
      {"3\r\n5\r\n7", kSelectorProgress, "TTLastIndex(3;5;7)"},
      {"5", kSelectorTime, "Time5.Decimal"},
      {"5", kSelectorTimeText, "Time5.Text"},
      {"5", kSelectorTimeSet, "Time5.TimeSet"},
      {"5", kSelectorID, "TTLastID(5)"},
      {"5", kSelectorProgress, "TTLastIndex(5)"},
      {"3,4\r\n5,6", kSelectorTime2, "TTLast(4;6)"},
      {"3,4\r\n5,6", kSelectorTime2Text, "TTLastText(4;6)"},
      {"3,4\r\n5,6", kSelectorTime2Set, "TTLast(4;6)>0"},
      {"5,6", kSelectorTime2, "Time6.Decimal"},
      {"5,6", kSelectorTime2Text, "Time6.Text"},
      {"5,6", kSelectorTime2Set, "Time6.TimeSet"},
      {"5", kSelectorTime2, "0"},
      {"", kSelectorTime, "null"},
      {"", kSelectorTimeText, "null"},
      {"", kSelectorTimeSet, "false"},
      {"", kSelectorID, "TTLastID()"},
      {"", kSelectorProgress, "TTLastIndex()"},
      {"", kSelectorTime2, "null"},
      {"", kSelectorTime2Text, "null"},
      {"", kSelectorTime2Set, "false"},
      {"0\r\n5", kSelectorTime, "TTLast(5)"},
      {"abc", kSelectorTime, "0"},
      {"abc", kSelectorTimeText, "\"\""},
      {"abc", kSelectorTimeSet, "false"},
      {"3\n5", kSelectorTime, "0"},
      {"3", kSelectorName, ""},
  };
  for (const Case& c : cases) {
    const Field f(c.code, nullptr);
    EXPECT_EQ(f.SubstituteText(withSelector(c.selector).get()), c.formula)
        << c.selector << " code " << c.code;
  }
}

// Result 5 "Half" with a time for a; b has none.
class SelectorFieldsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<omnix::results::ResultWithOldID> defs(1);
    defs[0].ID = 5;
    defs[0].Name = "Half";
    ASSERT_EQ(ev->Results->InsertChange(defs), nullptr);
    a = ev.Add(1, 0);
    b = ev.Add(2, 0);
    ASSERT_EQ(
        ev->Results->InsertChangeTime(a, 5, decimal::Decimal::FromInt(1800), "", true, "t", "t"),
        nullptr);
    ev->Dependencies->Solve();
  }
  OpenEvent ev;
  gen::PartID a = 0, b = 0;
};

TEST_F(SelectorFieldsTest, NamesAndValuesThroughTheEngine) {
  const std::vector<std::pair<std::string, std::string>> names = {
      {"selectortime", "SelectorTime"},
      {"SELECTORTIMETEXT", "SelectorTimeText"},
      {"SelectorID", "SelectorID"},
      {"SelectorName", "SelectorName"},
      {"SelectorTimeSet", "SelectorTimeSet"},
      {"SelectorProgress", "SelectorProgress"},
      {"SelectorTime2", "SelectorTime2"},
      {"SelectorTime2Text", "SelectorTime2Text"},
      {"SelectorTime2Set", "SelectorTime2Set"},
  };
  for (const auto& [name, text] : names) {
    fields::FieldPtr f = ev.Get(name);
    ASSERT_NE(f, nullptr) << name;
    ASSERT_NE(dynamic_cast<const Field*>(f->Self(nullptr).get()), nullptr) << name;
    EXPECT_EQ(f->ToString(false, 0), text) << name;
  }
  SelectorFields h(ev->Fields.get());
  for (const std::string n : {"Selector", "SelectorTime3", "SelectorTimeTextX", "SELECTO"}) {
    EXPECT_FALSE(h.GetField(n, fields::kModeAll, nullptr).accepted) << n;
  }
  // One selected result: its own fields.
  auto five = withSelector("5");
  EXPECT_EQ(ev.Texts("SelectorTime", {a, b}, five.get()), (Texts{"1800", ""}));
  EXPECT_EQ(ev.Texts("SelectorTimeSet", {a, b}, five.get()), (Texts{"1", "0"}));
  EXPECT_EQ(ev.Texts("SelectorTimeText", {a, b}, five.get()),
            ev.Texts("Time5.Text", {a, b}, nullptr));
  // No selector: empty times, false flags.
  auto emptySelector = withSelector("");
  for (gen::GetValueEnv* env : {emptySelector.get(), static_cast<gen::GetValueEnv*>(nullptr)}) {
    for (const std::string n : {"SelectorTime", "SelectorTimeText", "SelectorTime2"}) {
      const variant::RList l = ev.Get(n)->GetValueMulti({a, b}, env);
      ASSERT_EQ(l.Len(), 2) << n;
      EXPECT_TRUE(l.Item(0).IsEmpty()) << n;
      EXPECT_TRUE(l.Item(1).IsEmpty()) << n;
    }
    EXPECT_EQ(ev.Texts("SelectorTimeSet", {a, b}, env), (Texts{"0", "0"}));
    EXPECT_EQ(ev.Texts("SelectorTime2Set", {a, b}, env), (Texts{"0", "0"}));
  }
  // The substitute comes from the registry.
  const auto* sf = dynamic_cast<const Field*>(ev.Get("SelectorTime")->Self(nullptr).get());
  ASSERT_NE(sf, nullptr);
  fields::FieldPtr sub = sf->GetSubstitute(five.get());
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->ToString(false, 0), "Time5.Decimal");
  EXPECT_EQ(dynamic_cast<const Field*>(ev.Get("SelectorName")->Self(nullptr).get())
                ->GetSubstitute(five.get()),
            nullptr);
}

// A fixed column per participant, for the result-time functions the name
// reads.
class column final : public fields::LeafField {
 public:
  explicit column(std::map<gen::PartID, variant::Variant> v) : v_(std::move(v)) {}
  void AddDependency(dependency::Dependency&) const override {}
  fields::FieldPtr Copy() const override { return std::make_shared<column>(v_); }
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv*) const override {
    variant::VariantList out(pids.size());
    for (size_t i = 0; i < pids.size(); ++i) {
      if (auto it = v_.find(pids[i]); it != v_.end()) out[i] = it->second;
    }
    return out;
  }
  std::string ToString(bool, int) const override { return "column"; }

 private:
  std::map<gen::PartID, variant::Variant> v_;
};

// Answers exact formula texts with fixed columns.
class formulas final : public fields::Handler {
 public:
  fields::HandlerResult GetField(std::string_view name, fields::IsFieldMode,
                                 fields::GetFieldEnv*) override {
    auto it = byText.find(std::string(name));
    if (it == byText.end()) return {};
    return {it->second, true};
  }
  std::map<std::string, fields::FieldPtr> byText;
};

// SelectorName: the last selected result's stored name, or the display
// text of the first line that selects it; T0 (ID 0) counts for the name.
TEST(SelectorName, NameOrDisplayText) {
  fields::Fields reg(nullptr, nullptr, nullptr);
  auto f = std::make_shared<formulas>();
  // Participant 1 last reached result 3, 2 result 5, 3 T0, 4 nothing.
  f->byText["TTLastID(0;3;5;3)"] = std::make_shared<column>(std::map<gen::PartID, variant::Variant>{
      {1, variant::RInt(3)}, {2, variant::RInt(5)}, {3, variant::RInt(0)}});
  f->byText["TTLastName(0;3;5;3)"] = std::make_shared<column>(
      std::map<gen::PartID, variant::Variant>{{1, variant::RString("Result3")},
                                              {2, variant::RString("Full")},
                                              {3, variant::RString("T0")},
                                              {4, variant::RString("stray")}});
  reg.AddHandler(f, fields::kModeAll, false);
  const Field name(kSelectorName, &reg);
  auto env = withSelector("0\r\n3:First half\r\n5\r\n3:Other");
  const variant::RList l = name.GetValueMulti({1, 2, 3, 4}, env.get());
  ASSERT_EQ(l.Len(), 4);
  EXPECT_EQ(l.Item(0).toString(), "First half");
  EXPECT_EQ(l.Item(1).toString(), "Full");
  EXPECT_EQ(l.Item(2).toString(), "T0");
  EXPECT_EQ(l.Item(3).toString(), "");
  EXPECT_EQ(l.Kind(), variant::ListKind::kString);
}

}  // namespace
}  // namespace omnix::selectorfields
