// Ranking fields through an event opened by the engine: numbered names,
// names users gave their rankings and AutoRank with their canonical text
// forms, the values of every code, the forward fields at other places,
// sorting, dependencies, refusals and the folding of Rank(n) into a ranking
// field.
#include "omnixserver/pkg/events/engine/fields/rankingfields/ranking_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omnixserver/pkg/events/engine/core/open_event_testing.h"

namespace omnix::rankingfields {
namespace {

using engine::testing::OpenEvent;
using Texts = std::vector<std::string>;

// Result 2 "Finish" (manual) with times for a (100 s), b (90 s) and c
// (110 s), none for d; ranking 3 "Overall" ranks the finishers by time,
// ranking 5 "Five" everyone by bib, ranking 6 "Rank5X" everyone by bib
// descending.
class RankingFieldsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<omnix::results::ResultWithOldID> defs(1);
    defs[0].ID = 2;
    defs[0].Name = "Finish";
    ASSERT_EQ(ev->Results->InsertChange(defs), nullptr);
    a = ev.Add(1, 1);
    b = ev.Add(2, 1);
    c = ev.Add(3, 1);
    d = ev.Add(4, 1);
    for (auto [pid, t] : {std::pair{a, 100}, {b, 90}, {c, 110}}) {
      ASSERT_EQ(
          ev->Results->InsertChangeTime(pid, 2, decimal::Decimal::FromInt(t), "", true, "t", "t"),
          nullptr);
    }
    model::Ranking overall;
    overall.ID = 3;
    overall.Name = "Overall";
    overall.Sort = {"T2"};
    overall.SortDesc = {false};
    overall.Filter = "TimeSet2";
    model::Ranking five;
    five.ID = 5;
    five.Name = "Five";
    five.Sort = {"Bib"};
    five.SortDesc = {false};
    model::Ranking x = five;
    x.ID = 6;
    x.Name = "Rank5X";
    x.SortDesc = {true};
    auto [ids, err] = ev->Ranks->InsertChange({overall, five, x});
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    ASSERT_EQ(ids, (std::vector<int64_t>{3, 5, 6}));
    ev->Dependencies->Solve();
  }

  // The ranking field behind a text; null when it is none.
  std::shared_ptr<const Field> field(std::string_view text) {
    fields::FieldPtr f = ev.Get(text);
    if (!f) return nullptr;
    return std::dynamic_pointer_cast<const Field>(f->Self(nullptr));
  }

  OpenEvent ev;
  gen::PartID a = 0, b = 0, c = 0, d = 0;
};

TEST_F(RankingFieldsTest, NamesGiveTheirRankingCodeAndTextForm) {
  struct Case {
    std::string name;
    int64_t rank;
    subFieldRanking code;
    std::string forward;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"Rank3", 3, kRank, "", "Rank3"},
      {"rank3.rank", 3, kRank, "", "Rank3"},
      {"rank3p", 3, kRankP, "", "Rank3.P"},
      {"Rank3.P", 3, kRankP, "", "Rank3.P"},
      {"Rank3TH", 3, kRankTH, "", "Rank3.Th"},
      {"Rank3.Th", 3, kRankTH, "", "Rank3.Th"},
      {"RankMax5", 5, kMax, "", "Rank5.Max"},
      {"Rank5Max", 5, kMax, "", "Rank5.Max"},
      {"Rank5.Max", 5, kMax, "", "Rank5.Max"},
      {"RankMax+5", 5, kMax, "", "Rank5.Max"},
      {"rank3prev2", 3, kPrev, "TIME2.DECIMAL", "Rank3.Prev.Time2.Decimal"},
      {"Rank3.Prev02", 3, kPrev, "TIME2.DECIMAL", "Rank3.Prev.Time2.Decimal"},
      {"Rank3.Prev.Bib", 3, kPrev, "BIB", "Rank3.Prev.BIB"},
      {"Rank3.Next.Bib", 3, kNext, "BIB", "Rank3.Next.BIB"},
      {"Rank3Top2Text", 3, kTop, "TIME2.TEXT", "Rank3.Top.Time2.Text"},
      {"Rank3.Last2R", 3, kLast, "TIME2.ROUNDED", "Rank3.Last.Time2.Rounded"},
      {"OVERALL", 3, kRank, "", "Overall"},
      {"overall.th", 3, kRankTH, "", "Overall.Th"},
      {"OverallP", 3, kRankP, "", "Overall.P"},
      {"OverallMax", 3, kMax, "", "Overall.Max"},
      {"Overall.Top.Bib", 3, kTop, "BIB", "Overall.Top.BIB"},
      {"Rank5X", 6, kRank, "", "Rank5X"},
      {"AutoRank", -1, kRank, "", "AutoRank"},
      {"AutoRank.P", -1, kRankP, "", "AutoRank.P"},
      {"AutoRankTH", -1, kRankTH, "", "AutoRank.Th"},
      {"AutoRank.Prev.Bib", -1, kPrev, "BIB", "AutoRank.Prev.BIB"},
  };
  for (const Case& cs : cases) {
    std::shared_ptr<const Field> f = field(cs.name);
    ASSERT_NE(f, nullptr) << cs.name;
    EXPECT_EQ(f->RankID, cs.rank) << cs.name;
    EXPECT_EQ(f->SubField, cs.code) << cs.name;
    EXPECT_EQ(f->ForwardText(), cs.forward) << cs.name;
    EXPECT_EQ(f->ToString(false, 0), cs.text) << cs.name;
    // The text form names the same field.
    std::shared_ptr<const Field> again = field(cs.text);
    ASSERT_NE(again, nullptr) << cs.text;
    EXPECT_EQ(again->RankID, cs.rank) << cs.text;
    EXPECT_EQ(again->SubField, cs.code) << cs.text;
    EXPECT_EQ(again->ForwardText(), cs.forward) << cs.text;
  }
}

TEST_F(RankingFieldsTest, NamesOutsideTheGrammarAreRefused) {
  RankingFields h(ev->Ranks, ev->Fields.get());
  const std::vector<std::string> refused = {
      "Rank3.Prev-1", "Rank3.Foo", "Rank3X",      "Rank",      "Rank.P",
      "RankMax99",    "Nothing",   "Overall.Foo", "AutoRankX", "Rank3" + std::string(96, '0'),
  };
  for (const std::string& n : refused) {
    EXPECT_FALSE(h.GetField(n, fields::kModeAll, nullptr).accepted) << n;
  }
  // Rank5X: the numbered entry takes ranking 5 and refuses the sub-field;
  // the user-name entry finds the ranking of that name.
  EXPECT_FALSE(h.GetField("Rank5X", fields::kModeFixedNames, nullptr).accepted);
  fields::HandlerResult byName = h.GetField("Rank5X", fields::kModeUserNames, nullptr);
  ASSERT_TRUE(byName.accepted);
  EXPECT_EQ(dynamic_cast<const Field*>(byName.field.get())->RankID, 6);
  EXPECT_FALSE(h.GetField("Overall", fields::kModeFixedNames, nullptr).accepted);
  EXPECT_FALSE(h.GetField("Rank3", fields::kModeUserNames, nullptr).accepted);
  EXPECT_FALSE(h.GetField("Rank3", 7, nullptr).accepted);
  // 100 bytes are a name; 101 are not, even when a ranking has that name.
  model::Ranking longest;
  longest.Name = std::string(100, 'Z');
  model::Ranking tooLong;
  tooLong.Name = std::string(101, 'Y');
  ASSERT_EQ(ev->Ranks->InsertChange({longest, tooLong}).err, nullptr);
  EXPECT_TRUE(h.GetField(longest.Name, fields::kModeAll, nullptr).accepted);
  EXPECT_FALSE(h.GetField(tooLong.Name, fields::kModeAll, nullptr).accepted);
}

TEST_F(RankingFieldsTest, ValuesOfEveryCode) {
  struct Case {
    std::string name;
    Texts values;  // for a, b, c, d
  };
  const std::vector<Case> cases = {
      {"Rank3", {"2", "1", "3", "-1"}},          {"Rank3.P", {"2.", "1.", "3.", ""}},
      {"Overall.Th", {"2nd", "1st", "3rd", ""}}, {"Rank3.Max", {"3", "3", "3", "-1"}},
      {"Rank5.Max", {"4", "4", "4", "4"}},       {"Rank3.Prev.Bib", {"2", "", "1", ""}},
      {"Rank3.Next.Bib", {"3", "1", "", ""}},    {"Rank3.Top.Bib", {"2", "2", "2", ""}},
      {"Rank3.Last.Bib", {"3", "3", "3", ""}},   {"rank3prev2", {"90", "", "100", ""}},
      {"Rank5X", {"4", "3", "2", "1"}},          {"AutoRank", {"", "", "", ""}},
  };
  for (const Case& cs : cases) EXPECT_EQ(ev.Texts(cs.name, {a, b, c, d}), cs.values) << cs.name;
  // The ranking sorts by a result field: a changed time reaches the ranks
  // and the values read at other places.
  ASSERT_EQ(ev->Results->InsertChangeTime(b, 2, decimal::Decimal::FromInt(200), "", true, "t", "t"),
            nullptr);
  ev->Dependencies->Solve();
  EXPECT_EQ(ev.Texts("Rank3", {a, b, c, d}), (Texts{"1", "3", "2", "-1"}));
  EXPECT_EQ(ev.Texts("Rank3.Prev2", {a, b, c, d}), (Texts{"", "110", "100", ""}));
  // AutoRank reads the ad-hoc ranking of the context.
  engine::RankingPtr adHoc = ev->Ranks->GetAutoRank({}, {"Bib"}, {true}, "", false);
  gen::GetValueEnv env;
  env.AutoRankID = adHoc->ID();
  EXPECT_EQ(ev.Texts("AutoRank", {a, b, c, d}, &env), (Texts{"4", "3", "2", "1"}));
  EXPECT_EQ(ev.Texts("AutoRank.P", {a, d}, &env), (Texts{"4.", "1."}));
  // A ranking deleted after its field was made reads empty values.
  std::shared_ptr<const Field> held = field("Rank5");
  ASSERT_EQ(ev->Ranks->Delete(5), nullptr);
  const variant::RList l = held->GetValueMulti({a, b}, nullptr);
  ASSERT_EQ(l.Len(), 2);
  EXPECT_TRUE(l.Item(0).IsEmpty());
  EXPECT_TRUE(l.Item(1).IsEmpty());
}

TEST_F(RankingFieldsTest, TextsSortByTheNumericRank) {
  for (const std::string name : {"Rank3.P", "Rank3.Th"}) {
    fields::FieldPtr s = field(name)->SelfForSort(0);
    const auto* sf = dynamic_cast<const Field*>(s.get());
    ASSERT_NE(sf, nullptr) << name;
    EXPECT_EQ(sf->RankID, 3);
    EXPECT_EQ(sf->SubField, kRank);
  }
  std::shared_ptr<const Field> max = field("Rank3.Max");
  EXPECT_EQ(max->SelfForSort(0), max);
  // 10. sorts after 9. (callers sort by SelfForSort).
  gen::PartIDList more;
  for (int64_t bib = 5; bib <= 11; ++bib) more.push_back(ev.Add(bib, 1));
  ev->Dependencies->Solve();
  gen::GetValueEnv env;
  fields::Query q = ev->Fields->GetQuery(ev.Get("Rank5 >= 9"), {ev.Get("Rank5.P")->SelfForSort(0)},
                                         {fields::kSortAscending}, nullptr, 0, 0, &env);
  EXPECT_EQ(ev.Texts("Rank5.P", q.ResultArray()), (Texts{"9.", "10.", "11."}));
}

TEST_F(RankingFieldsTest, DependenciesAndFilterTerms) {
  engine::FoundRanking calc = ev->Ranks->GetCalculator(3);
  ASSERT_TRUE(calc.found);
  dependency::Dependency plain;
  field("Rank3")->AddDependency(plain);
  EXPECT_TRUE(plain.HasEntityID(calc.ranking->EntityID()));
  EXPECT_TRUE(plain.InterRecordDependency);
  EXPECT_FALSE(plain.TopPrevNextLastDependency);
  dependency::Dependency prev;
  field("Rank3.Prev.Bib")->AddDependency(prev);
  EXPECT_TRUE(prev.HasEntityID(calc.ranking->EntityID()));
  EXPECT_TRUE(prev.HasEntityID(ev->Participants->EntityID()));
  EXPECT_TRUE(prev.TopPrevNextLastDependency);
  // Without a context the ad-hoc ranking is unknown: nothing to depend on.
  dependency::Dependency autoRank;
  field("AutoRank")->AddDependency(autoRank);
  EXPECT_TRUE(autoRank.GetEntityIDs().empty());
  const fields::FilterTerm t = fields::FilterTermOf(field("Overall"));
  EXPECT_EQ(t.kind, fields::FilterTermKind::kRanking);
  EXPECT_EQ(t.id, 3);
  EXPECT_EQ(t.subField, fields::kRankingSubFieldRank);
  // The AND-chain filter narrows by the rank range.
  gen::GetValueEnv env;
  fields::Query q = ev->Fields->GetQuery(ev.Get("Rank3 <= 2 AND Rank3 >= 1"), {ev.Get("Rank3")},
                                         {fields::kSortAscending}, nullptr, 0, 0, &env);
  EXPECT_EQ(q.ResultArray(), (gen::PartIDList{b, a}));
}

// The chain: numbered ranking names come before the names users gave their
// results, and result names given by users before ranking names given by
// users.
TEST_F(RankingFieldsTest, ChainOrderAgainstResultNames) {
  std::vector<omnix::results::ResultWithOldID> defs(2);
  defs[0].ID = 8;
  defs[0].Name = "Rank3";
  defs[1].ID = 9;
  defs[1].Name = "Overall";
  ASSERT_EQ(ev->Results->InsertChange(defs), nullptr);
  std::shared_ptr<const Field> numbered = field("Rank3");
  ASSERT_NE(numbered, nullptr);
  EXPECT_EQ(numbered->RankID, 3);
  EXPECT_EQ(field("Overall"), nullptr);
  EXPECT_EQ(ev.Get("Overall")->ToString(false, 0), "Overall.Text");
  // The ranking stays reachable by its other forms.
  ASSERT_NE(field("Overall.P"), nullptr);
  EXPECT_EQ(field("Overall.P")->RankID, 3);
}

// Rank(n), RankP(n) and RankMax(n) with a constant fold into the ranking
// field of that name once a field kind answers it.
TEST_F(RankingFieldsTest, RankFunctionsFoldIntoRankingFields) {
  struct Case {
    std::string formula;
    subFieldRanking code;
    Texts values;  // for a, b, c, d
  };
  const std::vector<Case> cases = {
      {"Rank(3)", kRank, {"2", "1", "3", ""}},
      {"RankP(3)", kRankP, {"2.", "1.", "3.", ""}},
      {"RankMax(3)", kMax, {"3", "3", "3", ""}},
  };
  for (const Case& cs : cases) {
    std::shared_ptr<const Field> f = field(cs.formula);
    ASSERT_NE(f, nullptr) << cs.formula;
    EXPECT_EQ(f->RankID, 3) << cs.formula;
    EXPECT_EQ(f->SubField, cs.code) << cs.formula;
  }
  // A ranking that does not exist keeps the call, which reads empty values.
  EXPECT_EQ(field("Rank(99)"), nullptr);
  EXPECT_EQ(ev.Texts("Rank(99)", {a}), (Texts{""}));
}

}  // namespace
}  // namespace omnix::rankingfields
