#include "omnixserver/pkg/database/sqlite/timingpointrules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "omnixserver/pkg/database/sqlite/accessor_testing.h"

namespace omnix::sqlite {
namespace {

using testing::MustExec;
using testing::QueryText;

model::TimingPointRule Rule(int64_t orderPos) {
  model::TimingPointRule r;
  r.DecoderID = "D-1";
  r.DecoderName = "Finish mat";
  r.LoopID = 255;
  r.ChannelID = 7;
  r.OrderID = 123456789;
  r.MinTime = decimal::Decimal(15000);
  r.MaxTime = decimal::Decimal(-1);
  r.OrderPos = orderPos;
  r.TimingPoint = "Finish";
  return r;
}

void ExpectSameRule(const model::TimingPointRule& got, const model::TimingPointRule& want) {
  EXPECT_EQ(got.ID, want.ID);
  EXPECT_EQ(got.DecoderID, want.DecoderID);
  EXPECT_EQ(got.DecoderName, want.DecoderName);
  EXPECT_EQ(got.LoopID, want.LoopID);
  EXPECT_EQ(got.ChannelID, want.ChannelID);
  EXPECT_EQ(got.OrderID, want.OrderID);
  EXPECT_EQ(got.MinTime, want.MinTime);
  EXPECT_EQ(got.MaxTime, want.MaxTime);
  EXPECT_EQ(got.OrderPos, want.OrderPos);
  EXPECT_EQ(got.TimingPoint, want.TimingPoint);
}

class TimingPointRulesTest : public testing::AccessorTest {
 protected:
  int64_t Store(const model::TimingPointRule& r) {
    auto [id, err] = store_.TimingPointRuleCreateOrUpdate(r);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return id;
  }
  std::vector<std::shared_ptr<model::TimingPointRule>> Load() {
    auto [list, err] = store_.TimingPointRulesLoad();
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return list;
  }
};

TEST_F(TimingPointRulesTest, RoundTripInLoadOrder) {
  EXPECT_TRUE(Load().empty());
  model::TimingPointRule zero;
  zero.OrderPos = 2;
  std::vector<model::TimingPointRule> rules = {Rule(3), zero, Rule(-1)};
  rules[2].LoopID = 0;
  rules[2].ChannelID = 255;
  for (auto& r : rules) {
    r.ID = Store(r);
    EXPECT_GT(r.ID, 0);
  }
  const auto list = Load();
  ASSERT_EQ(list.size(), 3u);
  ExpectSameRule(*list[0], rules[2]);
  ExpectSameRule(*list[1], rules[1]);
  ExpectSameRule(*list[2], rules[0]);
  EXPECT_EQ(QueryText(raw_,
                      "SELECT LoopID || '|' || ChannelID || '|' || MinTime || '|' || "
                      "MaxTime FROM timingpointrules WHERE ID = " +
                          std::to_string(rules[0].ID)),
            "255|7|15000|-1");
}

TEST_F(TimingPointRulesTest, LoopAndChannelKeepTheirLowEightBits) {
  MustExec(raw_, "INSERT INTO timingpointrules (ID, LoopID, ChannelID) VALUES (1, 300, -1)");
  const auto list = Load();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->LoopID, 44);
  EXPECT_EQ(list[0]->ChannelID, 255);
}

TEST_F(TimingPointRulesTest, IDs) {
  model::TimingPointRule r = Rule(1);
  const int64_t id = Store(r);
  ASSERT_GT(id, 0);
  // Stored again under its ID: the same row.
  r.ID = id;
  r.TimingPoint = "Goal";
  EXPECT_EQ(Store(r), id);
  // An ID that the table lacks: inserted under it.
  r.ID = 40;
  EXPECT_EQ(Store(r), 40);
  const auto list = Load();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->TimingPoint, "Goal");
  EXPECT_EQ(list[1]->ID, 40);
}

TEST_F(TimingPointRulesTest, DeleteAndFailures) {
  model::TimingPointRule r = Rule(1);
  r.ID = 3;
  Store(r);
  r.ID = 4;
  Store(r);
  EXPECT_EQ(store_.TimingPointRuleDelete(3), nullptr);
  EXPECT_EQ(store_.TimingPointRuleDelete(3), nullptr);  // no such rule: no failure
  ASSERT_EQ(Load().size(), 1u);

  MustExec(raw_,
           "CREATE TRIGGER refuse BEFORE DELETE ON timingpointrules BEGIN SELECT RAISE(ABORT, "
           "'refused'); END; CREATE TRIGGER refuseInsert BEFORE INSERT ON timingpointrules BEGIN "
           "SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_EQ(errors::Text(store_.TimingPointRuleDelete(4)),
            "could not delete id [4] <nil>: refused");
  auto [id, err] = store_.TimingPointRuleCreateOrUpdate(Rule(1));
  EXPECT_EQ(id, 0);
  EXPECT_EQ(errors::Text(err), "update failed: <nil>: refused");
  ASSERT_EQ(Load().size(), 1u);
}

}  // namespace
}  // namespace omnix::sqlite
