// The rank functions through the parser and the function registry, over
// rankings of a real event file.
#include "omnixserver/pkg/events/engine/fields/functions/rank.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "omnixserver/pkg/events/engine/contests.h"
#include "omnixserver/pkg/events/engine/engine_testing.h"
#include "omnixserver/pkg/events/engine/fields/expressions/expressions_testing.h"
#include "omnixserver/pkg/events/engine/rankings/rankings.h"

namespace omnix::functions {
namespace {

using variant::IntList;

constexpr int kParticipants = 14;

// Participants 1..14; T = 10 * p except 14 (no T), 13 ties with 12. Stored
// rankings: 1 by T over [T], 2 by T descending over everyone.
struct RankEvent {
  RankEvent() : registry(partIDs, &settings, la), ev(&registry) {
    partIDs->GetNewMulti(kParticipants);
    contests = engine::NewContests(*ev.db, ev.deps);
    rankings = std::make_unique<engine::Rankings>(ev.db->Rankings(), &registry, partIDs, la,
                                                  &ev.deps, contests, nullptr);
    columns = std::make_shared<expressions::testing::Columns>();
    Services services;
    services.Fields = &registry;
    services.Settings = &settings;
    services.PartIDs = partIDs.get();
    services.Rankings = rankings.get();
    expressions = expressions::NewExpressions(services, nullptr);
    registry.AddHandler(columns, fields::kModeAll, false);
    registry.AddHandler(std::make_shared<valuefields::ValueFields>(), fields::kModeAll, false);
    registry.AddHandler(std::make_shared<positionfields::PositionFields>(), fields::kModeAll, true);
    registry.AddHandler(expressions, fields::kModeAll, true);
    registry.AddHandler(std::make_shared<unknownfields::UnknownFields>(), fields::kModeAll, true);

    IntList t(kParticipants + 1);
    IntList rid(kParticipants + 1);
    for (int p = 1; p <= 12; ++p) t[p] = 10 * p;
    t[13] = 120;
    for (int p = 1; p <= kParticipants; ++p) rid[p] = p % 2 == 0 ? 1 : 2;
    columns->Set("T", t);
    columns->Set("RID", rid);
    model::Ranking r1;
    r1.Name = "by T";
    r1.Sort = {"T"};
    r1.SortDesc = {false};
    r1.Filter = "[T]";
    r1.UseTies = true;
    model::Ranking r2 = r1;
    r2.Name = "by T, descending";
    r2.SortDesc = {true};
    r2.Filter = "";
    auto [ids, err] = rankings->InsertChange({r1, r2});
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    EXPECT_EQ(ids, (std::vector<int64_t>{1, 2}));
  }

  variant::RList Eval(const std::string& formula, std::vector<gen::PartID> pids,
                      gen::GetValueEnv* env = nullptr) {
    return registry.GetField(formula, nullptr)->GetValueMulti(gen::PartIDList(pids), env);
  }

  std::shared_ptr<gen::PartIDs> partIDs = gen::NewPartIDs(nullptr);
  std::shared_ptr<gen::LogAugmentor> la = gen::NewLogAugmentor();
  expressions::testing::TestSettings settings;
  fields::Fields registry;
  engine::testing::Event ev;
  std::shared_ptr<engine::Contests> contests;
  std::unique_ptr<engine::Rankings> rankings;
  std::shared_ptr<expressions::testing::Columns> columns;
  std::shared_ptr<expressions::Expressions> expressions;
};

std::vector<std::string> Texts(const variant::RList& l) {
  std::vector<std::string> out;
  for (int64_t i = 0; i < l.Len(); ++i) out.push_back(l.Item(i).toString());
  return out;
}

TEST(RankFunctionsTest, RanksAndTexts) {
  RankEvent e;
  // 14 has no T: ranking 1 leaves it out. 12 and 13 tie.
  EXPECT_EQ(Texts(e.Eval("Rank(1)", {1, 12, 13, 14})),
            (std::vector<std::string>{"1", "12", "12", "-1"}));
  EXPECT_EQ(Texts(e.Eval("RankP(1)", {12, 14, 1})), (std::vector<std::string>{"12.", "", "1."}));
  EXPECT_EQ(e.Eval("RankP(1)", {12}).Kind(), variant::ListKind::kString);
  // No ranking 99: empty values.
  variant::RList none = e.Eval("Rank(99)", {1, 2});
  EXPECT_TRUE(none.Item(0).IsEmpty());
  EXPECT_TRUE(none.Item(1).IsEmpty());
  EXPECT_EQ(Texts(e.Eval("RankP(99)", {1})), (std::vector<std::string>{""}));
  // No parameter: empty values.
  EXPECT_TRUE(e.Eval("Rank()", {1}).Item(0).IsEmpty());
}

TEST(RankFunctionsTest, GroupSizes) {
  RankEvent e;
  // Ranking 1 ranks the 13 participants with T; ranking 2 everyone.
  EXPECT_EQ(Texts(e.Eval("RankMax(1)", {1, 13, 14})), (std::vector<std::string>{"13", "13", "-1"}));
  EXPECT_EQ(Texts(e.Eval("RankMax([RID])", {2, 3})), (std::vector<std::string>{"13", "14"}));
  EXPECT_TRUE(e.Eval("RankMax(99)", {1}).Item(0).IsEmpty());
  EXPECT_TRUE(e.Eval("RankMax()", {1}).Item(0).IsEmpty());
}

TEST(RankFunctionsTest, MinusOneIsNoRankingEvenWithAnAdHocRanking) {
  RankEvent e;
  engine::RankingPtr adHoc = e.rankings->GetAutoRank({}, {"T"}, {false}, "", false);
  auto env = gen::NewGetValueEnv();
  env->AutoRankID = adHoc->ID();
  ASSERT_EQ(adHoc->GetRank(1, env.get()), 2);  // 14 without T orders first
  EXPECT_TRUE(e.Eval("Rank(-1)", {1, 2}, env.get()).Item(0).IsEmpty());
  EXPECT_EQ(Texts(e.Eval("RankP(-1)", {1}, env.get())), (std::vector<std::string>{""}));
}

TEST(RankFunctionsTest, RankingPerRow) {
  RankEvent e;
  // Even participants read ranking 1 (ascending), odd ones ranking 2
  // (descending: 12 and 13 tie first, 11 third).
  EXPECT_EQ(Texts(e.Eval("Rank([RID])", {2, 3, 4, 11})),
            (std::vector<std::string>{"2", "11", "4", "3"}));
}

TEST(RankFunctionsTest, ConstantFoldsIntoAKnownRankingField) {
  RankEvent e;
  // A field kind that answers "Rank2" and "Rank2.P" takes over the call.
  e.columns->Set("Rank2", IntList{0, 77});
  e.columns->Set("Rank2.P", variant::StringList{"", "77."});
  e.columns->Set("Rank2.Max", IntList{0, 90});
  EXPECT_EQ(Texts(e.Eval("Rank(2)", {1})), (std::vector<std::string>{"77"}));
  EXPECT_EQ(Texts(e.Eval("RankP(2)", {1})), (std::vector<std::string>{"77."}));
  EXPECT_EQ(Texts(e.Eval("RankMax(2)", {1})), (std::vector<std::string>{"90"}));
  // Without one the call stays and ranks.
  EXPECT_EQ(Texts(e.Eval("Rank(1)", {1})), (std::vector<std::string>{"1"}));
  EXPECT_EQ(Texts(e.Eval("RankP(1)", {1})), (std::vector<std::string>{"1."}));
}

TEST(RankFunctionsTest, DependenciesNameTheRankingsRead) {
  RankEvent e;
  const int64_t r1 = e.rankings->GetCalculator(1).ranking->EntityID();
  const int64_t r2 = e.rankings->GetCalculator(2).ranking->EntityID();
  engine::RankingPtr adHoc = e.rankings->GetAutoRank({}, {"T"}, {false}, "", false);
  struct Case {
    std::string formula;
    std::vector<int64_t> want;
  };
  for (const Case& c : {Case{"Rank(1)", {r1}}, Case{"RankP(2)", {r2}}, Case{"RankMax(1)", {r1}},
                        Case{"Rank([RID])", {r1, r2}}, Case{"Rank(99)", {}}}) {
    dependency::Dependency d;
    e.registry.GetField(c.formula, nullptr)->AddDependency(d);
    EXPECT_EQ(d.GetEntityIDs(), c.want) << c.formula;
    EXPECT_TRUE(d.InterRecordDependency) << c.formula;
    EXPECT_FALSE(d.HasEntityID(adHoc->EntityID())) << c.formula;
  }
}

}  // namespace
}  // namespace omnix::functions
