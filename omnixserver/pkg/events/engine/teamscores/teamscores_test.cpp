// The registry of team score calculators over the definitions of a real
// event file.
#include "omnixserver/pkg/events/engine/teamscores/teamscores.h"

#include <gtest/gtest.h>

#include "omnixserver/pkg/events/engine/engine_testing.h"
#include "omnixserver/pkg/events/engine/fields/query_testing.h"
#include "omnixserver/pkg/events/engine/rankings/calculator/column_testing.h"

namespace omnix::engine {
namespace {

using rankings::calculator::testing::MutableColumn;

// Participants 1..4 in clubs A, A, B, B with result 1 of 10, 20, 5, 6.
struct Registry {
  Registry() : chain(4), ev(&chain.registry) {
    auto club = std::make_shared<MutableColumn>("Club");
    auto time = std::make_shared<MutableColumn>("DECIMALTIME1");
    const char* clubs[] = {"A", "A", "B", "B"};
    const int64_t times[] = {10, 20, 5, 6};
    for (gen::PartID p = 1; p <= 4; ++p) {
      club->Set(p, variant::RString(clubs[p - 1]));
      time->Set(p, variant::RDecimal(decimal::Decimal::FromInt(times[p - 1])));
    }
    chain.columns->Add("Club", club);
    chain.columns->Add("DECIMALTIME1", time);
    chain.columns->Add("ROUNDEDTIME1", time);
    teamscores::calculator::Services s;
    s.fields = &chain.registry;
    s.deps = &ev.deps;
    s.logAugmentor = ev.la;
    s.settings = &chain.settings;
    reg = std::make_unique<TeamScores>(ev.db->TeamScores(), s);
  }

  static model::TeamScore Def(std::string name) {
    model::TeamScore d;
    d.Name = std::move(name);
    d.ResultID1 = 1;
    d.Assigning1 = "Club";
    d.MinTotal = d.MaxTotal = 2;
    return d;
  }

  fields::testing::EventChain chain;
  testing::Event ev;
  std::unique_ptr<TeamScores> reg;
};

TEST(TeamScores, InsertChangeCreatesTheCalculatorAndReanalyses) {
  Registry r;
  const int64_t version = r.chain.registry.ParsingVersion();
  auto [id, err] = r.reg->InsertChange(Registry::Def("Clubs"));
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_GT(id, 0);
  EXPECT_GT(r.chain.registry.ParsingVersion(), version);
  auto [calc, ok] = r.reg->GetCalculator(id);
  ASSERT_TRUE(ok);
  EXPECT_EQ(r.reg->EntityIDs({id, 99}), std::vector<int64_t>{calc->EntityID()});
  EXPECT_EQ(r.reg->EntityIDsAllTeamScores(), std::vector<int64_t>{calc->EntityID()});
  EXPECT_EQ(r.reg->GetPIDArray(id, 1, 1, 0, nullptr),
            gen::PartIDList(std::vector<gen::PartID>{3, 4}));
  EXPECT_EQ(r.reg->GetPIDArray(99, 1, 1, 0, nullptr).size(), 0u);

  // A new filter under the same name: the calculator calculates afresh, the
  // field registry keeps its parsing version.
  model::TeamScore changed = Registry::Def("Clubs");
  changed.ID = id;
  changed.Filter = "[Club]=\"A\"";
  const int64_t before = r.chain.registry.ParsingVersion();
  ASSERT_EQ(r.reg->InsertChange(changed).err, nullptr);
  EXPECT_FALSE(calc->IsCalculated());
  EXPECT_EQ(r.chain.registry.ParsingVersion(), before);
  EXPECT_EQ(r.reg->GetPIDArray(id, 1, 1, 0, nullptr),
            gen::PartIDList(std::vector<gen::PartID>{1, 2}));
  // A new name changes what formulas may name.
  changed.Name = "Renamed";
  ASSERT_EQ(r.reg->InsertChange(changed).err, nullptr);
  EXPECT_GT(r.chain.registry.ParsingVersion(), before);
  EXPECT_EQ(r.reg->GetCalculator(id).calc, calc);
}

TEST(TeamScores, CalculatorsAreMadeOnFirstUse) {
  Registry r;
  auto [id, err] = r.ev.db->TeamScores()->InsertChange(Registry::Def("Stored"));
  ASSERT_EQ(err, nullptr);
  EXPECT_TRUE(r.reg->EntityIDs({id}).empty());
  EXPECT_TRUE(r.reg->GetCalculator(id).found);
  EXPECT_EQ(r.reg->EntityIDs({id}).size(), 1u);
  EXPECT_FALSE(r.reg->GetCalculator(id + 1).found);
}

TEST(TeamScores, DeleteAndRescore) {
  Registry r;
  const errors::Error none = r.reg->Delete(5);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(errors::No(none), -400);
  EXPECT_EQ(errors::Text(none), "cannot delete team score, ID not existing");

  auto [id, err] = r.reg->InsertChange(Registry::Def("Clubs"));
  ASSERT_EQ(err, nullptr);
  TeamScorePtr calc = r.reg->GetCalculator(id).calc;
  EXPECT_EQ(calc->GetRank(3, nullptr), 1);
  r.reg->Rescore();
  EXPECT_FALSE(calc->IsCalculated());
  ASSERT_EQ(r.reg->Delete(id), nullptr);
  EXPECT_FALSE(r.reg->GetCalculator(id).found);
  EXPECT_TRUE(r.reg->EntityIDsAllTeamScores().empty());
}

}  // namespace
}  // namespace omnix::engine
