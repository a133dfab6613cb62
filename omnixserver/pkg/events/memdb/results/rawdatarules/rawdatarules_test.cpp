#include "omnixserver/pkg/events/memdb/results/rawdatarules/rawdatarules.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lib/json/codec.h"
#include "lib/log/testing.h"
#include "omnixserver/pkg/events/memdb/memdbtest/table_fixture.h"

namespace omnix::rawdatarules {
namespace {

using log::testhook::Capture;

model::RawDataRule Rule(int64_t id, int64_t resultID, int64_t contestID, int64_t mode = 0) {
  model::RawDataRule r;
  r.ID = id;
  r.ResultID = resultID;
  r.ContestID = contestID;
  r.Mode = mode;
  r.N = 2;
  r.Min = -2;
  r.MinOffset = decimal::Decimal(12345);
  r.Max = 3;
  r.MaxOffset = decimal::Decimal(-5);
  r.Ref = 4;
  r.RefOffset = decimal::Decimal::FromInt(60);
  return r;
}

std::string JSON(const model::RawDataRule& r) { return json::Marshal(r).value; }

// "ID:result/contest" of every rule, in the table's order.
std::vector<std::string> Listing(const std::vector<RawDataRules::Item>& rules) {
  std::vector<std::string> out;
  for (const auto& r : rules) {
    out.push_back(std::to_string(r->ID) + ":" + std::to_string(r->ResultID) + "/" +
                  std::to_string(r->ContestID));
  }
  return out;
}
std::vector<std::string> Listing(RawDataRules& t) {
  auto [all, err] = t.Get();
  EXPECT_FALSE(err) << errors::Text(err);
  return Listing(all);
}

class RawDataRulesTest : public memdbtest::TableTest<RawDataRules, NewRawDataRules, Listing> {
 protected:
  // The rules as the file has them.
  std::vector<std::string> FileRows() {
    auto [rows, err] = file.db()->RawDataRulesLoad();
    EXPECT_FALSE(err) << errors::Text(err);
    return Listing(std::vector<RawDataRules::Item>(rows.begin(), rows.end()));
  }
  // Rules 1 to 4 in the file: results 10, 10, 20, 20 and contests 1, 2, 1, 3.
  void Seed() {
    for (const auto& r : {Rule(1, 10, 1), Rule(2, 10, 2), Rule(3, 20, 1), Rule(4, 20, 3)}) {
      ASSERT_FALSE(file.db()->RawDataRuleCreateOrUpdate(r).err);
    }
  }
};

TEST_F(RawDataRulesTest, LoadsOnFirstUseInIDOrder) {
  for (int64_t id : {4, 2, 9})
    ASSERT_FALSE(file.db()->RawDataRuleCreateOrUpdate(Rule(id, 1, 1)).err);
  auto t = Fresh();
  EXPECT_FALSE(t->IsLoaded());
  Capture cap;
  EXPECT_EQ(Listing(*t), (std::vector<std::string>{"2:1/1", "4:1/1", "9:1/1"}));
  EXPECT_NE(cap.text().find("Start loading raw data rules"), std::string::npos) << cap.text();
  EXPECT_NE(cap.text().find("Raw data rules loaded [3]"), std::string::npos) << cap.text();
}

TEST_F(RawDataRulesTest, InsertChangeKeepsEveryValue) {
  auto t = Fresh();
  auto [ids, err] = t->InsertChange({Rule(0, 5, 1), Rule(7, 6, 2, 6)});
  ASSERT_FALSE(err) << errors::Text(err);
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_GT(ids[0], 0);
  EXPECT_EQ(ids[1], 7);  // a rule with an ID no row has is stored under that ID
  EXPECT_EQ(JSON(*t->GetByID(ids[0]).value), JSON(Rule(ids[0], 5, 1)));
  // A change keeps the ID and replaces the held record.
  auto [before, getErr] = t->GetByID(7);
  ASSERT_FALSE(getErr);
  ASSERT_EQ(t->InsertChange({Rule(7, 8, 2, 7)}).value, (std::vector<int64_t>{7}));
  EXPECT_EQ(before->ResultID, 6);
  file.Reopen();
  auto again = Fresh();
  EXPECT_EQ(JSON(*again->GetByID(7).value), JSON(Rule(7, 8, 2, 7)));
  EXPECT_EQ(JSON(*again->GetByID(ids[0]).value), JSON(Rule(ids[0], 5, 1)));
}

TEST_F(RawDataRulesTest, InsertChangeOfNothingWritesNothing) {
  auto t = Fresh();
  ASSERT_FALSE(file.Refuse("INSERT", "rawdatarules"));
  auto [ids, err] = t->InsertChange({});
  EXPECT_FALSE(err) << errors::Text(err);
  EXPECT_TRUE(ids.empty());
  EXPECT_TRUE(FileRows().empty());
}

TEST_F(RawDataRulesTest, InsertChangeStopsAtTheFirstFailure) {
  auto t = Fresh();
  ASSERT_FALSE(file.Refuse("INSERT", "rawdatarules", "NEW.Mode = 99"));
  auto [ids, err] = t->InsertChange({Rule(0, 1, 1), Rule(0, 2, 1, 99), Rule(0, 3, 1)});
  EXPECT_TRUE(errors::Text(err).starts_with("could not save raw data rule: ")) << errors::Text(err);
  EXPECT_NE(errors::Text(err).find("refused"), std::string::npos) << errors::Text(err);
  ASSERT_EQ(ids.size(), 1u);
  const std::vector<std::string> want{std::to_string(ids[0]) + ":1/1"};
  EXPECT_EQ(Listing(*t), want);
  EXPECT_EQ(FileRows(), want);
}

TEST_F(RawDataRulesTest, NotFound) {
  auto t = Fresh();
  ASSERT_FALSE(t->Get().err);
  // Without its table the store would fail: a not-found delete never reaches it.
  ASSERT_FALSE(file.Drop("rawdatarules"));
  errors::Error err = t->Delete(12);
  EXPECT_EQ(errors::Text(err), "raw data rule 12 not found");
  EXPECT_EQ(errors::No(err), -400);
  auto [r, getErr] = t->GetByID(12);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(errors::Text(getErr), "raw data rule 12 not found");
  EXPECT_EQ(errors::No(getErr), -404);
}

TEST_F(RawDataRulesTest, DeleteReachesTheFile) {
  Seed();
  auto t = Fresh();
  ASSERT_FALSE(t->Delete(2));
  const std::vector<std::string> want{"1:10/1", "3:20/1", "4:20/3"};
  EXPECT_EQ(Listing(*t), want);
  EXPECT_EQ(FileRows(), want);
}

TEST_F(RawDataRulesTest, RulesFollowContestsAndResults) {
  struct Case {
    std::string name;
    std::function<errors::Error(RawDataRules&)> call;
    std::vector<std::string> want;  // in memory and in the file
  };
  const Case cases[] = {
      {"contest deleted",
       [](RawDataRules& t) { return t.OnContestDeleted(1); },
       {"2:10/2", "4:20/3"}},
      {"contest without rules deleted",
       [](RawDataRules& t) { return t.OnContestDeleted(7); },
       {"1:10/1", "2:10/2", "3:20/1", "4:20/3"}},
      {"result deleted",
       [](RawDataRules& t) { return t.OnResultDeleted(20); },
       {"1:10/1", "2:10/2"}},
      {"contest renumbered",
       [](RawDataRules& t) { return t.OnContestIDChanged(1, 5); },
       {"1:10/5", "2:10/2", "3:20/5", "4:20/3"}},
      {"result renumbered",
       [](RawDataRules& t) { return t.OnResultIDChanged(10, 30); },
       {"1:30/1", "2:30/2", "3:20/1", "4:20/3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(file.store().Exec("DELETE FROM rawdatarules").err);
    Seed();
    auto t = Fresh();
    // The listeners load the table themselves.
    ASSERT_FALSE(c.call(*t)) << c.name;
    EXPECT_TRUE(t->IsLoaded());
    EXPECT_EQ(Listing(*t), c.want);
    EXPECT_EQ(FileRows(), c.want);
  }
  // A renumbered rule keeps its other values.
  EXPECT_EQ(JSON(*NewRawDataRules(file.db(), file.la())->GetByID(1).value), JSON(Rule(1, 30, 1)));
}

TEST_F(RawDataRulesTest, ListenersStopAtTheFirstFailure) {
  Seed();
  auto t = Fresh();
  ASSERT_FALSE(file.Refuse("UPDATE", "rawdatarules", "OLD.ID = 3"));
  ASSERT_FALSE(file.Refuse("DELETE", "rawdatarules", "OLD.ID = 4"));
  // Rules 1 and 3 belong to contest 1: 1 moves, 3 is refused.
  EXPECT_TRUE(t->OnContestIDChanged(1, 5));
  std::vector<std::string> want{"1:10/5", "2:10/2", "3:20/1", "4:20/3"};
  EXPECT_EQ(Listing(*t), want);
  EXPECT_EQ(FileRows(), want);
  // Rules 3 and 4 belong to result 20: 3 goes, 4 is refused.
  EXPECT_TRUE(t->OnResultDeleted(20));
  want = {"1:10/5", "2:10/2", "4:20/3"};
  EXPECT_EQ(Listing(*t), want);
  EXPECT_EQ(FileRows(), want);
}

TEST_F(RawDataRulesTest, FailedStoreLeavesMemory) {
  Seed();
  auto t = Fresh();
  ASSERT_FALSE(t->Get().err);
  ASSERT_FALSE(file.Drop("rawdatarules"));
  auto [ids, err] = t->InsertChange({Rule(1, 99, 99)});
  EXPECT_TRUE(ids.empty());
  EXPECT_TRUE(err);
  EXPECT_TRUE(t->Delete(1));
  EXPECT_TRUE(t->OnContestDeleted(1));
  EXPECT_TRUE(t->OnContestIDChanged(1, 5));
  EXPECT_TRUE(t->OnResultDeleted(10));
  EXPECT_TRUE(t->OnResultIDChanged(10, 30));
  EXPECT_EQ(Listing(*t), (std::vector<std::string>{"1:10/1", "2:10/2", "3:20/1", "4:20/3"}));
}

TEST_F(RawDataRulesTest, FailedLoadIsWrapped) {
  ASSERT_FALSE(file.Drop("rawdatarules"));
  auto t = Fresh();
  EXPECT_TRUE(errors::Text(t->Get().err).starts_with("could not load raw data rules: "));
  EXPECT_TRUE(t->OnContestDeleted(1));
  EXPECT_FALSE(t->IsLoaded());
}

}  // namespace
}  // namespace omnix::rawdatarules
