#include "omnixserver/pkg/events/engine/rankings/rankings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omnixserver/pkg/events/engine/rankings/calculator/testing.h"

namespace omnix::engine {
namespace {

using rankings::calculator::RankingProbe;
using rankings::calculator::testing::Def;
using variant::RInt;

gen::PartIDList P(std::vector<gen::PartID> v) { return gen::PartIDList(std::move(v)); }

// An event with participants 1..6 (T = 60, 50, ..., 10; 6 has no T), the
// registry and five stored rankings numbered 1 to 5 sorted by T (ranking k
// with a filter that only ranking k has).
struct Registry : rankings::calculator::testing::Fixture {
  explicit Registry(int stored = 5) : Fixture(6) {
    auto t = Column("T");
    for (gen::PartID p = 1; p <= 5; ++p) t->Set(p, RInt(70 - 10 * p));
    reg = std::make_unique<Rankings>(ev.db->Rankings(), &chain.registry, chain.partIDs, ev.la,
                                     &ev.deps, contests, dlm);
    std::vector<model::Ranking> defs;
    for (int k = 1; k <= stored; ++k) {
      defs.push_back(
          Def(0, {}, {"T"}, {false}, "[T] AND " + std::to_string(k) + "=" + std::to_string(k)));
    }
    if (!defs.empty()) {
      auto [ids, err] = reg->InsertChange(defs);
      EXPECT_EQ(err, nullptr) << errors::Text(err);
      EXPECT_EQ(ids.size(), defs.size());
    }
  }
  // A new auto rank definition, distinct per n.
  RankingPtr Auto(int n) {
    return reg->GetAutoRank({}, {"T"}, {n % 2 == 0}, "[T]>" + std::to_string(n), false);
  }

  std::unique_ptr<Rankings> reg;
};

TEST(RankingsTest, AutoRankNumbersFollowStoredRankingsAndAreReused) {
  Registry r;
  RankingPtr a6 = r.Auto(1);
  RankingPtr a7 = r.Auto(2);
  EXPECT_EQ(a6->ID(), 6);
  EXPECT_EQ(a7->ID(), 7);
  EXPECT_TRUE(a6->IsAutoRank());
  // Equal requests share one.
  EXPECT_EQ(r.Auto(1), a6);
  // 6 idles past the limit (3 auto ranks after the next creation: 255 s).
  RankingProbe::Age(*a6, std::chrono::seconds(256));
  RankingPtr a8 = r.Auto(3);
  EXPECT_EQ(a8->ID(), 8);
  EXPECT_FALSE(r.reg->GetCalculator(6).found);
  EXPECT_TRUE(r.reg->GetCalculator(7).found);
  EXPECT_FALSE(a6->IsCalculated());
  // Its number comes back first.
  RankingPtr again = r.Auto(4);
  EXPECT_EQ(again->ID(), 6);
  EXPECT_EQ(r.Auto(5)->ID(), 9);
}

TEST(RankingsTest, IdleLimitShrinksWithTheNumberOfAutoRanks) {
  struct Case {
    int alive;  // auto ranks before the creation
    int idle;   // seconds the first one idles
    bool destroyed;
  };
  for (const Case& c : {Case{1, 270, true}, Case{1, 269, false}, Case{19, 20, true},
                        Case{19, 19, false}, Case{0, 0, false}}) {
    Registry r(0);
    std::vector<RankingPtr> alive;
    for (int i = 0; i < c.alive; ++i) alive.push_back(r.Auto(100 + i));
    if (!alive.empty()) RankingProbe::Age(*alive[0], std::chrono::seconds(c.idle));
    r.Auto(1);
    if (!alive.empty()) {
      EXPECT_EQ(!r.reg->GetCalculator(alive[0]->ID()).found, c.destroyed)
          << c.alive << " alive, idle " << c.idle;
    }
  }
}

TEST(RankingsTest, RequestEqualToAStoredRankingGetsIt) {
  Registry r;
  RankingPtr three = r.reg->GetAutoRank({}, {"T"}, {false}, "[T] AND 3=3", true);
  EXPECT_EQ(three->ID(), 3);
  EXPECT_FALSE(three->IsAutoRank());
  EXPECT_EQ(r.reg->GetCalculator(3).ranking, three);
  // Nothing was created: the first auto rank still gets 6.
  EXPECT_EQ(r.Auto(1)->ID(), 6);
}

TEST(RankingsTest, StoredRankingTakesOverTheAutoRanksNumber) {
  Registry r;
  RankingPtr a6 = r.Auto(1);
  ASSERT_EQ(a6->ID(), 6);
  EXPECT_EQ(a6->GetRank(5, nullptr), 1);  // [T] > 1: 1..5 ranked ascending
  model::Ranking d = Def(6, {}, {"T"}, {true}, "[T]");
  d.Name = "Stored six";
  auto [ids, err] = r.reg->InsertChange({d});
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(ids, std::vector<int64_t>{6});
  auto [calc, found] = r.reg->GetCalculator(6);
  ASSERT_TRUE(found);
  EXPECT_EQ(calc, a6);
  EXPECT_FALSE(calc->IsAutoRank());
  EXPECT_EQ(calc->Name(), "Stored six");
  EXPECT_EQ(calc->GetRank(1, nullptr), 1);  // descending now
  // Stored rankings never expire; the next auto rank does not get 6.
  RankingProbe::Age(*calc, std::chrono::hours(1));
  EXPECT_EQ(r.Auto(2)->ID(), 7);
  EXPECT_TRUE(r.reg->GetCalculator(6).found);
}

TEST(RankingsTest, FreedNumberTakenByAStoredRankingIsNotIssued) {
  Registry r;
  RankingPtr a6 = r.Auto(1);
  RankingProbe::Age(*a6, std::chrono::hours(1));
  r.Auto(2);  // 7; destroys 6
  ASSERT_FALSE(r.reg->GetCalculator(6).found);
  auto [ids, err] = r.reg->InsertChange({Def(6, {}, {"T"}, {false})});
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(r.Auto(3)->ID(), 8);
}

TEST(RankingsTest, Delete) {
  Registry r;
  RankingPtr a6 = r.Auto(1);
  struct Case {
    int64_t id;
    std::string want;
  };
  for (const Case& c : {Case{-5, "cannot delete rank, ID not existing"},
                        Case{42, "cannot delete rank, ID not existing"},
                        Case{6, "cannot delete rank, rank is auto rank"}}) {
    errors::Error err = r.reg->Delete(c.id);
    EXPECT_EQ(errors::Text(err), c.want) << c.id;
    EXPECT_EQ(errors::No(err), -400) << c.id;
  }
  EXPECT_TRUE(r.reg->GetCalculator(6).found);
  RankingPtr two = r.reg->GetCalculator(2).ranking;
  const int64_t version = r.chain.registry.ParsingVersion();
  EXPECT_EQ(r.reg->Delete(2), nullptr);
  EXPECT_FALSE(r.reg->GetCalculator(2).found);
  EXPECT_FALSE(r.reg->GetByID(2).err == nullptr);
  EXPECT_GT(r.chain.registry.ParsingVersion(), version);
  EXPECT_FALSE(two->IsCalculated());
}

TEST(RankingsTest, OnlyNewOrRenamedRankingsChangeFieldMeanings) {
  Registry r;
  RankingPtr three = r.reg->GetCalculator(3).ranking;
  EXPECT_EQ(three->GetRank(1, nullptr), 5);
  auto def = *r.reg->GetByID(3).value;
  int64_t version = r.chain.registry.ParsingVersion();
  def.SortDesc = {true};
  ASSERT_EQ(r.reg->InsertChange({def}).err, nullptr);
  EXPECT_EQ(r.chain.registry.ParsingVersion(), version);
  EXPECT_EQ(three->GetRank(1, nullptr), 1);  // the new definition counts
  def.Name = "renamed";
  ASSERT_EQ(r.reg->InsertChange({def}).err, nullptr);
  EXPECT_GT(r.chain.registry.ParsingVersion(), version);
  version = r.chain.registry.ParsingVersion();
  auto [ids, err] = r.reg->InsertChange({Def(0, {}, {"T"}, {false})});
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(ids, std::vector<int64_t>{6});
  EXPECT_GT(r.chain.registry.ParsingVersion(), version);
}

TEST(RankingsTest, RanksByRankingNumber) {
  Registry r;
  auto env = gen::NewGetValueEnv();
  variant::VariantList v =
      r.reg->GetRanks(P({1, 6, 2, 3}), std::vector<int64_t>{3, 3, 9, 1}, env.get());
  EXPECT_EQ(v[0].toInt(), 5);
  EXPECT_EQ(v[1].toInt(), -1);  // not ranked by ranking 3
  EXPECT_TRUE(v[2].IsEmpty());  // no ranking 9
  EXPECT_EQ(v[3].toInt(), 3);
  variant::VariantList m = r.reg->GetMaxRanks(P({1, 6}), std::vector<int64_t>{3, -1}, env.get());
  EXPECT_EQ(m[0].toInt(), 5);
  EXPECT_TRUE(m[1].IsEmpty());  // -1 is not the context's auto rank here
}

TEST(RankingsTest, CalculatorWithContext) {
  Registry r;
  RankingPtr a6 = r.Auto(1);
  EXPECT_FALSE(r.reg->GetCalculatorWithEnv(-1, nullptr).found);
  auto env = gen::NewGetValueEnv();
  env->AutoRankID = 6;
  EXPECT_EQ(r.reg->GetCalculatorWithEnv(-1, env.get()).ranking, a6);
  EXPECT_EQ(r.reg->GetCalculatorWithEnv(2, env.get()).ranking->ID(), 2);
}

TEST(RankingsTest, EntityIDsOfExistingCalculatorsOnly) {
  Registry r(0);
  auto [ids, err] = r.reg->InsertChange({Def(0, {}, {"T"}, {false}), Def(0, {}, {"T"}, {true})});
  ASSERT_EQ(err, nullptr);
  ASSERT_EQ(ids, (std::vector<int64_t>{1, 2}));
  RankingPtr a = r.Auto(1);
  // InsertChange made the calculators; a ranking never used is absent.
  ASSERT_EQ(a->ID(), 3);
  EXPECT_EQ(r.reg->EntityIDs({1, 2, 5, a->ID()}),
            (std::vector<int64_t>{r.reg->GetCalculator(1).ranking->EntityID(),
                                  r.reg->GetCalculator(2).ranking->EntityID(), a->EntityID()}));
  EXPECT_EQ(r.reg->EntityIDsAllRankings().size(), 2u);
  // A stored definition that no calculator was made for yet.
  model::Ranking d = Def(7, {}, {"T"}, {false});
  ASSERT_EQ(r.ev.db->Rankings()->InsertChange(d).err, nullptr);
  EXPECT_EQ(r.reg->EntityIDs({7}), std::vector<int64_t>{});
  EXPECT_TRUE(r.reg->GetCalculator(7).found);
  EXPECT_EQ(r.reg->EntityIDs({7}).size(), 1u);
}

TEST(RankingsTest, RescoreMarksEveryCalculator) {
  Registry r;
  RankingPtr one = r.reg->GetCalculator(1).ranking;
  RankingPtr a = r.Auto(1);
  EXPECT_EQ(one->GetRank(1, nullptr), 5);
  EXPECT_EQ(a->GetRank(6, nullptr), -1);
  r.reg->Rescore();
  EXPECT_FALSE(one->IsCalculated());
  EXPECT_FALSE(a->IsCalculated());
}

}  // namespace
}  // namespace omnix::engine
