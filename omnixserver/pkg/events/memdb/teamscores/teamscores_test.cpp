#include "omnixserver/pkg/events/memdb/teamscores/teamscores.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/json/codec.h"
#include "lib/log/testing.h"
#include "omnixserver/pkg/events/memdb/memdbtest/table_fixture.h"

namespace omnix::teamscores {
namespace {

using log::testhook::Capture;

model::TeamScore TS(int64_t id, std::string name) {
  model::TeamScore ts;
  ts.ID = id;
  ts.Name = std::move(name);
  ts.MaxTotal = 4;
  ts.Grouping1 = "[Club]";
  return ts;
}

std::string JSON(const model::TeamScore& ts) { return json::Marshal(ts).value; }

// "ID:Name" of every definition, in the table's order.
std::vector<std::string> Listing(TeamScores& t) { return memdbtest::Listing(t, memdbtest::IDName); }

class TeamScoresTest : public memdbtest::TableTest<TeamScores, NewTeamScores, Listing> {};

TEST_F(TeamScoresTest, InsertKeepsACopyUnderTheNewID) {
  auto t = Fresh();
  model::TeamScore mine = TS(0, "Clubs");
  auto [id, err] = t->InsertChange(mine);
  ASSERT_FALSE(err) << errors::Text(err);
  EXPECT_GT(id, 0);
  mine.Name = "changed by the caller";
  auto [held, getErr] = t->GetByID(id);
  ASSERT_FALSE(getErr);
  model::TeamScore want = TS(id, "Clubs");
  EXPECT_EQ(JSON(*held), JSON(want));
  file.Reopen();
  EXPECT_EQ(JSON(*Fresh()->GetByID(id).value), JSON(want));
}

TEST_F(TeamScoresTest, ListsByIDAndChangesInPlaceOfTheOld) {
  auto t = Fresh();
  for (const auto& ts : {TS(5, "e"), TS(2, "b"), TS(9, "i")}) {
    ASSERT_FALSE(t->InsertChange(ts).err);
  }
  auto [before, err] = t->GetByID(5);
  ASSERT_FALSE(err);
  auto [id, chErr] = t->InsertChange(TS(5, "e2"));
  ASSERT_FALSE(chErr);
  EXPECT_EQ(id, 5);
  EXPECT_EQ(before->Name, "e");  // a reader's record never changes under it
  const std::vector<std::string> want{"2:b", "5:e2", "9:i"};
  EXPECT_EQ(Listing(*t), want);
  EXPECT_EQ(FromFile(), want);
}

TEST_F(TeamScoresTest, DeleteLogsAndReachesTheFile) {
  auto t = Fresh();
  ASSERT_FALSE(t->InsertChange(TS(3, "c")).err);
  ASSERT_FALSE(t->InsertChange(TS(4, "d")).err);
  Capture cap;
  ASSERT_FALSE(t->Delete(3));
  EXPECT_NE(cap.text().find("Deleting team score 3"), std::string::npos) << cap.text();
  EXPECT_EQ(FromFile(), (std::vector<std::string>{"4:d"}));
}

TEST_F(TeamScoresTest, NotFound) {
  auto t = Fresh();
  ASSERT_FALSE(t->Get().err);
  // Without its table the store would fail: a not-found delete never reaches it.
  ASSERT_FALSE(file.Drop("teamScores"));
  Capture cap;
  errors::Error err = t->Delete(42);
  EXPECT_EQ(errors::Text(err), "team score 42 not found");
  EXPECT_EQ(errors::No(err), -400);
  EXPECT_NE(cap.text().find("Deleting team score 42"), std::string::npos) << cap.text();
  auto [ts, getErr] = t->GetByID(42);
  EXPECT_EQ(ts, nullptr);
  EXPECT_EQ(errors::Text(getErr), "team score 42 not found");
  EXPECT_EQ(errors::No(getErr), -404);
}

TEST_F(TeamScoresTest, FailedStoreLeavesMemory) {
  auto t = Fresh();
  ASSERT_FALSE(t->InsertChange(TS(1, "a")).err);
  ASSERT_FALSE(file.Drop("teamScores"));
  auto [id, err] = t->InsertChange(TS(0, "new"));
  EXPECT_TRUE(err);
  EXPECT_EQ(id, 0);
  auto [sameID, chErr] = t->InsertChange(TS(1, "changed"));
  EXPECT_TRUE(chErr);
  EXPECT_EQ(sameID, 1);
  EXPECT_TRUE(t->Delete(1));
  EXPECT_EQ(Listing(*t), (std::vector<std::string>{"1:a"}));
}

TEST_F(TeamScoresTest, FailedLoadIsWrapped) {
  ASSERT_FALSE(file.Drop("teamScores"));
  auto t = Fresh();
  EXPECT_TRUE(errors::Text(t->Get().err).starts_with("could not load team scores: "));
  EXPECT_FALSE(t->IsLoaded());
}

}  // namespace
}  // namespace omnix::teamscores
