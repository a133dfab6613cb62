#include "omnixserver/pkg/events/engine/fields/leaf_field.h"
#include "omnixserver/pkg/events/engine/fields/expressions/and_filter.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "omnixserver/pkg/events/engine/engine_testing.h"
#include "omnixserver/pkg/events/engine/fields/expressions/expressions_testing.h"
#include "omnixserver/pkg/events/engine/fields/filter_terms.h"
#include "omnixserver/pkg/events/engine/indexes/indexes.h"
#include "omnixserver/pkg/events/engine/participants.h"

namespace omnix::expressions {
namespace {

using testing::ColumnField;

// A test column that tells the filter what field kind it stands for.
class KindField final : public fields::LeafField, public fields::FilterTermSource {
 public:
  KindField(std::shared_ptr<ColumnField> column, fields::FilterTerm term)
      : column_(std::move(column)), term_(term) {}
  fields::FilterTerm AsFilterTerm() const override { return term_; }

  void AddDependency(dependency::Dependency&) const override {}
  fields::FieldPtr Copy() const override { return shared_from_this(); }
  variant::Variant GetValue(gen::PartID pid, gen::GetValueEnv* env) const override {
    return column_->GetValue(pid, env);
  }
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const override {
    return column_->GetValueMulti(pids, env);
  }
  std::string ToString(bool, int) const override { return column_->ToString(false, 0); }

 private:
  std::shared_ptr<ColumnField> column_;  // the values and the record of requests
  fields::FilterTerm term_;              // what the filter sees
};

// A field standing for a formula of its own, as a user field does.
class Forwarding final : public fields::LeafField, public fields::ForwardingField {
 public:
  Forwarding(fields::Fields* reg, std::string formula) : reg_(reg), formula_(std::move(formula)) {}
  fields::FieldPtr ForwardField(fields::GetFieldEnv* env) const override {
    return reg_->GetField(formula_, env);
  }
  void AddDependency(dependency::Dependency&) const override {}
  fields::FieldPtr Copy() const override { return shared_from_this(); }
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const override {
    // Evaluated without the filter only when the formula cannot be split;
    // answering false there keeps such a fault visible in the tests.
    (void)env;
    variant::BoolList out(pids.size());
    for (size_t i = 0; i < pids.size(); ++i) out[i] = false;
    return out;
  }
  std::string ToString(bool, int) const override { return "Fwd"; }

 private:
  fields::Fields* reg_;  // parses the formula
  std::string formula_;  // what the field stands for
};

// Calculators that record what they are asked and answer from fixed lists.
class FakeCalculators final : public fields::FilterCalculators {
 public:
  std::optional<gen::PartIDList> RankedPIDs(int64_t id, int64_t from, int64_t to,
                                            gen::GetValueEnv*) override {
    asked.push_back("rank(" + std::to_string(id) + "," + std::to_string(from) + "," +
                    std::to_string(to) + ")");
    if (id != 1) return std::nullopt;
    return ranked;
  }
  gen::PartIDList TeamScorePIDs(int64_t id, int64_t from, int64_t to, int64_t position,
                                gen::GetValueEnv*) override {
    asked.push_back("ts(" + std::to_string(id) + "," + std::to_string(from) + "," +
                    std::to_string(to) + "," + std::to_string(position) + ")");
    return teamMembers;
  }
  std::optional<gen::PartIDList> TimeSetPIDs(int64_t id, gen::GetValueEnv*) override {
    asked.push_back("timeset(" + std::to_string(id) + ")");
    if (id != 1) return std::nullopt;
    return timeSet;
  }

  std::vector<std::string> asked;  // the questions, in order
  gen::PartIDList ranked;          // ranking 1's answer
  gen::PartIDList teamMembers;     // every team score's answer
  gen::PartIDList timeSet;         // result 1's answer
};

// An event of n participants (bibs 1..n, contest 2 for the first twoThirds),
// a chain whose Bib, Contest and Status columns are participant columns,
// ranking, team score and result columns, and the engine's participants and
// indexes.
struct Fixture {
  explicit Fixture(int n) {
    auto [p, err] = engine::NewParticipants(*event.db, event.deps);
    EXPECT_EQ(err, nullptr);
    participants = p;
    // One transaction for all, as a write job would.
    event.db->DB()->StartTransaction();
    variant::IntList bibs(static_cast<size_t>(n) + 1), contests(static_cast<size_t>(n) + 1),
        status(static_cast<size_t>(n) + 1), ranks(static_cast<size_t>(n) + 1);
    for (int i = 1; i <= n; ++i) {
      auto [pid, aerr] = participants->Add(i, i <= n * 2 / 3 ? 2 : 1, "test");
      EXPECT_EQ(aerr, nullptr);
      bibs[static_cast<size_t>(pid)] = i;
      contests[static_cast<size_t>(pid)] = i <= n * 2 / 3 ? 2 : 1;
      status[static_cast<size_t>(pid)] = 0;
      ranks[static_cast<size_t>(pid)] = i;
      all.push_back(pid);
    }
    event.db->DB()->CommitTransaction();
    indexes = std::make_unique<engine::Indexes>(event.db->PartIDs(), nullptr, event.la);
    functions::Services services;
    services.Participants = participants.get();
    services.Indexes = indexes.get();
    chain =
        std::make_unique<testing::Chain>(fields::kParseCacheMaxEntries, nullptr, services, &calcs);
    bib = column("Bib", bibs, {fields::FilterTermKind::kParticipantColumn, 0, 41});
    contest = column("Contest", contests, {fields::FilterTermKind::kParticipantColumn, 0, 42});
    statusCol = column("Status", status, {fields::FilterTermKind::kParticipantColumn, 0, 43});
    rank1 = column("Rank1", ranks, {fields::FilterTermKind::kRanking, 1, 0});
    rank2 = column("Rank2", ranks, {fields::FilterTermKind::kRanking, 2, 0});
    rankAuto = column("RankAuto", ranks, {fields::FilterTermKind::kRanking, -1, 0});
    rank1P = column("Rank1.P", ranks, {fields::FilterTermKind::kRanking, 1, 1});
    tsRank = column("TS1.Rank", ranks, {fields::FilterTermKind::kTeamScore, 1, 1});
    tsPos = column("TS1.Pos", ranks, {fields::FilterTermKind::kTeamScore, 1, 0});
    timeSet1 = column("T1.TimeSet", bibs, {fields::FilterTermKind::kResult, 1, 4});
    timeSet9 = column("T9.TimeSet", bibs, {fields::FilterTermKind::kResult, 9, 4});
    chain->columns->Add("Fwd",
                        std::make_shared<Forwarding>(&chain->registry, "[Bib]=5 AND [Contest]=2"));
    chain->columns->Add("Loop",
                        std::make_shared<Forwarding>(&chain->registry, "[Loop] AND [Loop]"));
  }

  std::shared_ptr<ColumnField> column(const std::string& name, variant::IntList values,
                                      fields::FilterTerm term) {
    auto col = std::make_shared<ColumnField>(name, variant::RList(std::move(values)));
    chain->columns->Add(name, std::make_shared<KindField>(col, term));
    return col;
  }

  // The filter of the formula over pids (all participants when none given).
  gen::PartIDList Filter(const std::string& formula, std::optional<gen::PartIDList> pids = {}) {
    fields::FieldPtr f = chain->registry.GetField(formula, nullptr);
    EXPECT_NE(f, nullptr);
    gen::GetValueEnv env;
    return f->Filter(pids ? *pids : all, &env);
  }
  void ResetAsked() {
    for (auto* c :
         {bib.get(), contest.get(), statusCol.get(), rank1.get(), rank2.get(), rankAuto.get(),
          rank1P.get(), tsRank.get(), tsPos.get(), timeSet1.get(), timeSet9.get()}) {
      c->ResetAsked();
    }
    calcs.asked.clear();
  }

  engine::testing::Event event;
  std::shared_ptr<engine::Participants> participants;
  std::unique_ptr<engine::Indexes> indexes;
  FakeCalculators calcs;
  std::unique_ptr<testing::Chain> chain;
  gen::PartIDList all;  // every participant, in the order added
  std::shared_ptr<ColumnField> bib, contest, statusCol, rank1, rank2, rankAuto, rank1P, tsRank,
      tsPos, timeSet1, timeSet9;
};

TEST(AndFilter, MissingBibEndsBeforeAnyTermIsEvaluated) {
  Fixture fx(20);
  EXPECT_TRUE(fx.Filter("[Bib]=123 AND [Contest]=2").empty());
  EXPECT_EQ(fx.contest->Calls(), 0);
  EXPECT_EQ(fx.bib->Calls(), 0);
}

TEST(AndFilter, BibNarrowsToOneParticipantBeforeTheOtherTerms) {
  Fixture fx(20);
  auto [pid5, ok] = fx.participants->PIDByBib(5);
  ASSERT_TRUE(ok);
  EXPECT_EQ(fx.Filter("[Bib]=5 AND [Contest]=2"), gen::PartIDList{pid5});
  EXPECT_EQ(fx.contest->Asked(), gen::PartIDList{pid5});
  EXPECT_EQ(fx.bib->Calls(), 0);
  // A bib outside the candidates gives none.
  EXPECT_TRUE(fx.Filter("[Bib]=5", gen::PartIDList{fx.all[0], fx.all[1]}).empty());
  // The other terms still count: bib 19 is in contest 1.
  EXPECT_TRUE(fx.Filter("[Bib]=19 AND [Contest]=2").empty());
}

TEST(AndFilter, TermsThatAreNoIndexedComparisonAreEvaluated) {
  struct Case {
    std::string formula;  // the condition
    size_t expected;      // participants it keeps
  };
  const std::vector<Case> cases = {
      {"[Bib]=\"5\"", 1},               // a text literal
      {"5=[Bib]", 1},                   // the literal first
      {"([Bib]=5) AND [Contest]=2", 1}  // parenthesised: a container
  };
  Fixture fx(20);
  for (const Case& c : cases) {
    fx.ResetAsked();
    EXPECT_EQ(fx.Filter(c.formula).size(), c.expected) << c.formula;
    EXPECT_EQ(fx.bib->Asked().size(), fx.all.size()) << c.formula;
  }
}

TEST(AndFilter, RankRanges) {
  struct Case {
    std::string formula;                 // the condition
    std::vector<std::string> asked;      // what the calculators were asked
    std::vector<std::string> evaluated;  // columns evaluated term by term
  };
  const std::vector<Case> cases = {
      {"[Rank1]<=10", {}, {"Rank1"}},
      {"[Rank1]>0 AND [Rank1]<=10", {"rank(1,1,10)"}, {}},
      {"[Rank1]>=1", {"rank(1,1,2147483647)"}, {}},
      {"[Rank1]=3", {"rank(1,3,3)"}, {}},
      {"[RankAuto]=3", {}, {"RankAuto"}},
      {"[Rank1]>2 AND [Rank2]<5", {"rank(1,3,2147483647)"}, {"Rank2"}},
      {"[Rank1.P]>2", {}, {"Rank1.P"}},
      {"[Rank1]>=0", {}, {"Rank1"}},
      {"[Rank1]>-1", {}, {"Rank1"}},
      // The later lower bound wins; the earlier one stays a term.
      {"[Rank1]>1 AND [Rank1]>2 AND [Rank1]<8", {"rank(1,3,7)"}, {"Rank1"}},
  };
  Fixture fx(20);
  fx.calcs.ranked = fx.all;
  for (const Case& c : cases) {
    fx.ResetAsked();
    fx.Filter(c.formula);
    EXPECT_EQ(fx.calcs.asked, c.asked) << c.formula;
    std::vector<std::string> evaluated;
    for (auto* col : {fx.rank1.get(), fx.rank2.get(), fx.rankAuto.get(), fx.rank1P.get()}) {
      if (col->Calls() > 0) evaluated.push_back(col->ToString(false, 0));
    }
    EXPECT_EQ(evaluated, c.evaluated) << c.formula;
  }
}

TEST(AndFilter, RankRangeResultsAreIntersectedAndChecked) {
  Fixture fx(20);
  fx.calcs.ranked = gen::PartIDList{fx.all[4], fx.all[2], fx.all[15]};
  // In the calculator's order; rank 16 fails the remaining Contest term.
  EXPECT_EQ(fx.Filter("[Rank1]>0 AND [Contest]=2"), (gen::PartIDList{fx.all[4], fx.all[2]}));
  // A ranking without calculator gives none at once.
  fx.ResetAsked();
  EXPECT_TRUE(fx.Filter("[Rank2]=1 AND [Contest]=2").empty());
  EXPECT_EQ(fx.contest->Calls(), 0);
}

TEST(AndFilter, TeamScoreRanges) {
  struct Case {
    std::string formula;             // the condition
    std::vector<std::string> asked;  // what the calculators were asked
  };
  const std::vector<Case> cases = {
      {"[TS1.Rank]=2", {"ts(1,2,2,0)"}},
      {"[TS1.Rank]>=1 AND [TS1.Rank]<=3", {"ts(1,1,3,0)"}},
      {"[TS1.Rank]>=1 AND [TS1.Pos]=2", {"ts(1,1,0,2)"}},
      {"[TS1.Pos]=1", {"ts(1,0,0,1)"}},
      {"[TS1.Rank]<=3", {}},
  };
  Fixture fx(20);
  fx.calcs.teamMembers = {fx.all[0]};
  for (const Case& c : cases) {
    fx.ResetAsked();
    fx.Filter(c.formula);
    EXPECT_EQ(fx.calcs.asked, c.asked) << c.formula;
  }
}

TEST(AndFilter, ColumnEqualitiesUseIndexesOnlyForManyCandidates) {
  Fixture fx(300);
  // 150 candidates: Contest's index leaves 150 (bibs 1..150 are in contest
  // 2), so Status's index is consulted too.
  gen::PartIDList first150(fx.all.begin(), fx.all.begin() + 150);
  EXPECT_EQ(fx.Filter("[Contest]=2 AND [Status]=0", first150).size(), 150u);
  EXPECT_EQ(fx.indexes->Size(), 2u);

  Fixture few(300);
  gen::PartIDList first99(few.all.begin(), few.all.begin() + 99);
  EXPECT_EQ(few.Filter("[Contest]=2 AND [Status]=0", first99).size(), 99u);
  EXPECT_EQ(few.indexes->Size(), 0u);
  EXPECT_EQ(few.contest->Asked(), first99);

  // Past the Contest index only 100 of 300 remain in contest 1 ... and the
  // answer is right either way.
  Fixture mixed(300);
  EXPECT_EQ(mixed.Filter("[Contest]=1 AND [Status]=0").size(), 100u);
  EXPECT_EQ(mixed.indexes->Size(), 2u);
  EXPECT_EQ(mixed.Filter("[Contest]=3 AND [Status]=0").size(), 0u);
}

TEST(AndFilter, TimeSet) {
  Fixture fx(20);
  fx.calcs.timeSet = {fx.all[3], fx.all[1]};
  EXPECT_EQ(fx.Filter("[T1.TimeSet] AND [Contest]=2"), (gen::PartIDList{fx.all[3], fx.all[1]}));
  EXPECT_EQ(fx.timeSet1->Calls(), 0);
  fx.ResetAsked();
  EXPECT_TRUE(fx.Filter("[T9.TimeSet] AND [Contest]=2").empty());
  EXPECT_EQ(fx.contest->Calls(), 0);
}

TEST(AndFilter, UserFieldsContributeTheirTerms) {
  Fixture fx(20);
  auto [pid5, ok] = fx.participants->PIDByBib(5);
  ASSERT_TRUE(ok);
  EXPECT_EQ(fx.Filter("[Fwd] AND [Status]=0"), gen::PartIDList{pid5});
  EXPECT_EQ(fx.bib->Calls(), 0);
  // A field that stands for itself ends as a term and is evaluated.
  EXPECT_TRUE(fx.Filter("[Loop] AND [Status]=0").empty());
}

TEST(AndFilter, ChainOfOneAndEmptyInput) {
  Fixture fx(20);
  auto [pid5, ok] = fx.participants->PIDByBib(5);
  ASSERT_TRUE(ok);
  EXPECT_EQ(fx.Filter("[Bib]=5"), gen::PartIDList{pid5});
  EXPECT_TRUE(fx.Filter("[Bib]=5", gen::PartIDList{}).empty());
  // Without the filter's services every term is evaluated and the answer is
  // the same.
  testing::Chain bare;
  bare.columns->Set("Bib", variant::IntList{0, 7, 5, 9});
  gen::GetValueEnv env;
  EXPECT_EQ(bare.registry.GetField("[Bib]=5 AND [Bib]>1", nullptr)->Filter({1, 2, 3}, &env),
            gen::PartIDList{2});
}

}  // namespace
}  // namespace omnix::expressions
