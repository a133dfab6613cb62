#include "omnixserver/pkg/events/memdb/rankings/rankings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/json/codec.h"
#include "lib/log/testing.h"
#include "omnixserver/pkg/events/memdb/memdbtest/table_fixture.h"

namespace omnix::rankings {
namespace {

using log::testhook::Capture;

model::Ranking RK(int64_t id, std::string name) {
  model::Ranking r;
  r.ID = id;
  r.Name = std::move(name);
  // The file holds four of each.
  r.Group = {"[Contest]", "[Sex]", "", ""};
  r.Sort = {"[Time]", "", "", ""};
  r.SortDesc = {true, false, false, false};
  r.UseTies = true;
  r.ContestSort = true;
  r.Filter = "[Status]=0";
  r.GroupName = "AK";
  return r;
}

std::string JSON(const model::Ranking& r) { return json::Marshal(r).value; }

// "ID:Name" of every ranking, in the table's order.
std::vector<std::string> Listing(Rankings& t) { return memdbtest::Listing(t, memdbtest::IDName); }

class RankingsTest : public memdbtest::TableTest<Rankings, NewRankings, Listing> {};

TEST_F(RankingsTest, InsertGivesTheFilesIDAndKeepsEveryValue) {
  auto t = Fresh();
  auto [id, err] = t->InsertChange(RK(0, "Overall"));
  ASSERT_FALSE(err) << errors::Text(err);
  EXPECT_GT(id, 0);
  const std::string want = JSON(RK(id, "Overall"));
  EXPECT_EQ(JSON(*t->GetByID(id).value), want);
  file.Reopen();
  EXPECT_EQ(JSON(*Fresh()->GetByID(id).value), want);
}

TEST_F(RankingsTest, MaxIDAndOrder) {
  auto t = Fresh();
  EXPECT_EQ(t->MaxID().value, 0);
  ASSERT_FALSE(t->InsertChange(RK(7, "seven")).err);
  ASSERT_FALSE(t->InsertChange(RK(3, "three")).err);
  EXPECT_EQ(t->MaxID().value, 7);
  EXPECT_EQ(Listing(*t), (std::vector<std::string>{"3:three", "7:seven"}));
  ASSERT_FALSE(t->Delete(3));
  EXPECT_EQ(t->MaxID().value, 7);
  auto [before, err] = t->GetByID(7);
  ASSERT_FALSE(err);
  ASSERT_FALSE(t->InsertChange(RK(7, "seven again")).err);
  EXPECT_EQ(before->Name, "seven");  // a reader's record never changes under it
  EXPECT_EQ(FromFile(), (std::vector<std::string>{"7:seven again"}));
}

TEST_F(RankingsTest, NotFound) {
  auto t = Fresh();
  ASSERT_FALSE(t->Get().err);
  // Without its table the store would fail: a not-found delete never reaches it.
  ASSERT_FALSE(file.Drop("rankings"));
  Capture cap;
  errors::Error err = t->Delete(12);
  EXPECT_EQ(errors::Text(err), "ranking 12 not found");
  EXPECT_EQ(errors::No(err), -400);
  EXPECT_NE(cap.text().find("Deleting rank 12"), std::string::npos) << cap.text();
  auto [r, getErr] = t->GetByID(12);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(errors::Text(getErr), "ranking 12 not found");
  EXPECT_EQ(errors::No(getErr), -404);
}

TEST_F(RankingsTest, FailedStoreLeavesMemory) {
  auto t = Fresh();
  ASSERT_FALSE(t->InsertChange(RK(1, "a")).err);
  ASSERT_FALSE(file.Drop("rankings"));
  auto [id, err] = t->InsertChange(RK(0, "new"));
  EXPECT_TRUE(err);
  EXPECT_EQ(id, 0);
  auto [sameID, chErr] = t->InsertChange(RK(1, "changed"));
  EXPECT_TRUE(chErr);
  EXPECT_EQ(sameID, 1);
  EXPECT_TRUE(t->Delete(1));
  EXPECT_EQ(Listing(*t), (std::vector<std::string>{"1:a"}));
}

TEST_F(RankingsTest, FailedLoadIsWrapped) {
  ASSERT_FALSE(file.Drop("rankings"));
  auto t = Fresh();
  EXPECT_TRUE(errors::Text(t->Get().err).starts_with("could not load rankings: "));
  EXPECT_TRUE(t->MaxID().err);
  EXPECT_FALSE(t->IsLoaded());
}

}  // namespace
}  // namespace omnix::rankings
