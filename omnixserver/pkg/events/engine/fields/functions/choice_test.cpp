// The choice functions through the parser and the function registry: values,
// which participants each branch is evaluated for, folding, possible values,
// and what Eval keeps away from evaluated texts.
#include "omnixserver/pkg/events/engine/fields/leaf_field.h"
#include "omnixserver/pkg/events/engine/fields/functions/choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/helpers/unicode.h"
#include "lib/log/testing.h"
#include "omnixserver/pkg/events/engine/fields/functions/functions_testing.h"

namespace omnix::functions {
namespace {

using testing::Case;
using variant::testing::Describe;

// Participants 1, 2 and 3: A = 5, 7, 0; B = 3, 1, 2; E empty; S = "", "x",
// ""; I = 2, 9, 1; F holds formula texts.
class ChoiceTest : public ::testing::Test, public testing::Formulas {
 protected:
  ChoiceTest() {
    auto& c = *chain.columns;
    c.Set("A", variant::IntList{0, 5, 7, 0});
    c.Set("B", variant::IntList{0, 3, 1, 2});
    c.Set("E", variant::VariantList(4));
    c.Set("S", variant::StringList{"", "", "x", ""});
    c.Set("I", variant::IntList{0, 2, 9, 1});
    c.Set("F", variant::StringList{"", "[A]+1", "B", ""});
  }
  // Probe columns that record whom they were asked for.
  std::shared_ptr<expressions::testing::ColumnField> Probe(const std::string& name) {
    return chain.columns->Set(name, variant::IntList{10, 11, 12, 13});
  }
};

class ChoiceTable : public ChoiceTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ChoiceTable, ValueOfParticipantOne) { Check(GetParam()); }

// clang-format off
const Case kChoice[] = {
    {"if([A] > 6; \"big\")", "empty"},
    {"if([A] > 4; \"big\")", "text:big"},
    {"if([A])", "empty"},
    {"if()", "empty"},
    {"if(1; [A]; [B])", "int:5"},
    {"if(\"\"; [A]; [B])", "int:3"},
    {"iif(0; [A])", "empty"},
    {"switch([A]=5;\"five\";[A]=7;\"seven\";\"never\")", "text:five"},
    {"switch([A]=1;\"one\";[A]=7;\"seven\";\"never\")", "empty"},
    {"switch(0;1;1;2;3)", "int:2"},
    {"switch(0;1;0;2;3)", "empty"},
    {"switch([A]=5)", "empty"},
    {"choose(2;\"a\";\"b\";\"c\")", "text:b"},
    {"choose(0;\"a\";\"b\")", "empty"},
    {"choose(3;\"a\";\"b\")", "empty"},
    {"choose(\"x\";\"a\";\"b\")", "empty"},
    {"choose(\"1\";\"a\";\"b\")", "text:a"},
    {"choose([I];\"a\";\"b\";\"c\")", "text:b", "VariantList"},
    {"choose([I])", "empty"},
    // A constant index gives the chosen parameter's own list.
    {"choose(1;[A];[B])", "int:5", "IntList"},
    {"first(\"\";0;5)", "int:0"},
    {"first(\"\";\"\")", "empty"},
    {"first([E];[S];[A])", "int:5"},
    {"first()", "empty"},
    {"last([A];\"\";[E])", "int:5"},
    {"last(1;2)", "int:2"},
    {"nz([E])", "int:0", "VariantList"},
    {"nz([S])", "text:", "StringList"},
    {"nz([A])", "int:5", "IntList"},
    {"nz()", "empty"},
    {"Eval([F])", "int:6"},
    {"Eval(\"B\")", "int:3"},
    {"Eval()", "empty"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Choice, ChoiceTable, ::testing::ValuesIn(kChoice));

TEST_F(ChoiceTest, TextConditions) {
  const std::vector<std::string> texts = {"1", "-1",   "true", "YES", "Ja",    "wAhR",  "",
                                          "2", "yess", "0",    "no",  "true ", "falsch"};
  chain.columns->Set("K", variant::StringList(texts));
  gen::PartIDList pids;
  std::string want = "IntList[";
  for (size_t i = 0; i < texts.size(); ++i) {
    pids.push_back(static_cast<gen::PartID>(i));
    want += std::string(i ? " " : "") + (i < 6 ? "int:1" : "int:0");
  }
  want += "]";
  // The values are integers of one kind, so the generic list of if is
  // compared through its integers.
  const variant::RList got = Served("if([K];1;0)", pids);
  EXPECT_EQ(Describe(variant::RList(got.ToInt())), want);
  // The empty value never holds.
  EXPECT_EQ(Values("if([E];1;0)", {1, 2}), "VariantList[int:0 int:0]");
}

TEST_F(ChoiceTest, BranchesRunOnlyForTheParticipantsThatTakeThem) {
  auto p1 = Probe("P1"), p2 = Probe("P2"), q = Probe("Q"), never = Probe("Never");
  // Participant 2 (A = 7) takes the first pair; 1 and 3 are asked the second
  // condition, and only 1 and 3 can take its value; the unpaired last
  // parameter is never evaluated.
  EXPECT_EQ(Values("switch([A]>6;[P1];[Q]=11;[P2];[Never])", {1, 2, 3}),
            "VariantList[int:11 int:12 empty]");
  EXPECT_EQ(p1->Asked(), (gen::PartIDList{2}));
  EXPECT_EQ(q->Asked(), (gen::PartIDList{1, 3}));
  EXPECT_EQ(p2->Asked(), (gen::PartIDList{1}));
  EXPECT_EQ(never->Calls(), 0);

  // Once everybody has a value no further condition is evaluated.
  q->ResetAsked();
  EXPECT_EQ(Values("switch([A]>=0;1;[Q];2)", {1, 2, 3}), "VariantList[int:1 int:1 int:1]");
  EXPECT_EQ(q->Calls(), 0);

  // if: each branch for its own participants, nothing for an unused branch.
  p1->ResetAsked();
  p2->ResetAsked();
  EXPECT_EQ(Values("if([A]>6;[P1];[P2])", {1, 2, 3}), "VariantList[int:11 int:12 int:13]");
  EXPECT_EQ(p1->Asked(), (gen::PartIDList{2}));
  EXPECT_EQ(p2->Asked(), (gen::PartIDList{1, 3}));
  p1->ResetAsked();
  Values("if([A]>100;[P1];2)", {1, 2, 3});
  EXPECT_EQ(p1->Calls(), 0);

  // choose: parameter k + 1 only for the participants whose index is k.
  auto c1 = Probe("C1"), c2 = Probe("C2"), c3 = Probe("C3");
  EXPECT_EQ(Values("choose([I];[C1];[C2];[C3])", {1, 2, 3}), "VariantList[int:11 empty int:13]");
  EXPECT_EQ(c1->Asked(), (gen::PartIDList{3}));
  EXPECT_EQ(c2->Asked(), (gen::PartIDList{1}));
  EXPECT_EQ(c3->Calls(), 0);

  // first and last: a later parameter only for those still without a value.
  p1->ResetAsked();
  EXPECT_EQ(Values("first([E];[S];[P1];[Never])", {1, 2, 3}), "VariantList[int:11 text:x int:13]");
  EXPECT_EQ(p1->Asked(), (gen::PartIDList{1, 3}));
  EXPECT_EQ(never->Calls(), 0);
  p1->ResetAsked();
  EXPECT_EQ(Values("last([Never];[P1];[S])", {1, 2, 3}), "VariantList[int:11 text:x int:13]");
  EXPECT_EQ(p1->Asked(), (gen::PartIDList{1, 3}));
  EXPECT_EQ(never->Calls(), 0);
}

TEST_F(ChoiceTest, ConstantsFold) {
  const auto served = [&](const char* text) {
    return chain.registry.GetField(text, nullptr)->ToString(false, 0);
  };
  EXPECT_EQ(served("if(1;[A];[B])"), "A");
  EXPECT_EQ(served("if(0;[A];[B])"), "B");
  EXPECT_EQ(served("if(0;[A])"), "if(0; [A])");
  EXPECT_EQ(served("switch(0;[A];\"yes\";[B];[E])"), "B");
  EXPECT_EQ(served("switch(0;[A];[I];[B])"), "switch(0; [A]; [I]; [B])");
  EXPECT_EQ(served("choose(2;[A];[B])"), "B");
  EXPECT_EQ(served("choose(9;[A];[B])"), "null");
  EXPECT_EQ(served("choose(0;[A];[B])"), "null");
}

TEST_F(ChoiceTest, PossibleValues) {
  const auto possible = [&](const char* text) {
    return Describe(chain.Unsimplified(text)->PossibleValues(0));
  };
  EXPECT_EQ(possible("if([A]=1;\"a\";\"b\")"), "VariantList[text:a text:b]");
  EXPECT_EQ(possible("if([A]=1;\"a\")"), "Absent[]");
  EXPECT_EQ(possible("if([A]=1;\"a\";[B])"), "Absent[]");
  // A constant true condition makes its pair certain; a false one is skipped;
  // an unknown condition may fail, so the empty value follows.
  EXPECT_EQ(possible("switch(0;\"a\";1;\"b\";[A]=1;\"c\")"), "VariantList[text:b]");
  EXPECT_EQ(possible("switch([A]=1;\"a\";[A]=2;\"b\")"), "VariantList[text:a text:b empty]");
  EXPECT_EQ(possible("switch([A]=1;[B])"), "Absent[]");
  EXPECT_EQ(possible("switch([A])"), "VariantList[empty]");
  // Without known indexes every position is a candidate, 0 included.
  EXPECT_EQ(possible("choose([A];\"x\";\"y\")"), "VariantList[empty text:x text:y]");
  chain.columns->Set("Idx", variant::IntList{0, 1})->SetPossibleValues(variant::IntList{1, 5});
  EXPECT_EQ(possible("choose([Idx];\"x\";\"y\")"), "VariantList[text:x empty]");
  EXPECT_EQ(possible("choose([A];\"x\";[B])"), "Absent[]");
  EXPECT_EQ(possible("choose([A])"), "VariantList[empty]");
}

TEST_F(ChoiceTest, EvalEvaluatesEachParticipantsOwnText) {
  chain.columns->Set("G", variant::StringList{"", "[A]*2", "if([B]=1;\"one\";\"other\")", ""});
  EXPECT_EQ(Values("Eval([G])", {1, 2, 3}), "VariantList[int:10 text:one text:]");
  // Eval records no dependencies of its own.
  dependency::Dependency d;
  chain.registry.GetField("Eval([G])", nullptr)->AddDependency(d);
  EXPECT_TRUE(d.GetEntityIDs().empty());
}

// A field kind that reads a setting, as the function "setting" does: Eval
// must not evaluate texts that reach it.
class SettingReader final : public fields::LeafField {
 public:
  void AddDependency(dependency::Dependency&) const override {}
  fields::FieldPtr Copy() const override { return std::make_shared<SettingReader>(); }
  variant::Variant GetValue(gen::PartID, gen::GetValueEnv*) const override {
    return variant::RString("secret");
  }
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv*) const override {
    variant::StringList out(pids.size());
    for (std::string& s : out) s = "secret";
    return out;
  }
  bool HasFunction(std::span<const std::string> names, fields::GetFieldEnv*) const override {
    for (const std::string& n : names) {
      if (helpers::EqualFold(n, "SETTING")) return true;
    }
    return false;
  }
  std::string ToString(bool, int) const override { return "Secret"; }
};

TEST_F(ChoiceTest, EvalRefusesTextsThatReadSettings) {
  log::testhook::Capture logs(log::WarnLevel);
  chain.columns->Add("Secret", std::make_shared<SettingReader>());
  chain.columns->Set("T", variant::StringList{"", "[Secret]", "\"x\" & [Secret]", "[A]"});
  // The formula itself may read it; a text that Eval evaluates may not,
  // also not inside an expression.
  EXPECT_EQ(Values("[Secret]", {1}), "StringList[text:secret]");
  EXPECT_EQ(Values("Eval([T])", {1, 2, 3}), "VariantList[empty empty int:0]");
  EXPECT_EQ(Values("Eval([T])", {1, 2, 3}), "VariantList[empty empty int:0]");
  // Warned once per text, when it is parsed.
  EXPECT_EQ(logs.count("Eval refuses"), 2u);
}

TEST_F(ChoiceTest, EvalInsideEvaluatedTextsStopsNesting) {
  // A participant's text that evaluates itself again.
  chain.columns->Set("Self", variant::StringList{"", "Eval([Self])", "1+Eval(\"2\")", ""});
  EXPECT_EQ(Values("Eval([Self])", {1, 2}), "VariantList[empty int:3]");
}

TEST_F(ChoiceTest, EvalKeepsItsTextsOutOfTheRegistrysCache) {
  const size_t before = chain.registry.Cache().Size();
  const size_t n = fields::kDataCacheMaxEntries * 2 + 10;
  for (size_t i = 0; i < n; ++i) {
    // Parsed plainly, so that only Eval could fill the registry's cache.
    const fields::FieldPtr f = chain.Unsimplified("Eval(\"" + std::to_string(i) + " + [A]\")");
    auto env = gen::NewGetValueEnv();
    ASSERT_EQ(Describe(f->GetValue(1, env.get())), "int:" + std::to_string(i + 5));
  }
  EXPECT_EQ(chain.registry.Cache().Size(), before);
  EXPECT_LE(chain.registry.DataCache().Size(), fields::kDataCacheMaxEntries);
  EXPECT_GT(chain.registry.DataCache().Size(), 0u);
}

}  // namespace
}  // namespace omnix::functions
