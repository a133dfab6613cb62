#include "omnixserver/pkg/events/memdb/splits/splits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omnixserver/pkg/events/memdb/memdbtest/table_fixture.h"

namespace omnix::splits {
namespace {

model::Split SP(int64_t id, int64_t contest, std::string name, std::string tp = "",
                std::string backup = "", int64_t orderPos = 0) {
  model::Split s;
  s.ID = id;
  s.Contest = contest;
  s.Name = std::move(name);
  s.TimingPoint = std::move(tp);
  s.Backup = std::move(backup);
  s.OrderPos = orderPos;
  return s;
}

model::Split Leg(int64_t id, int64_t contest, std::string name, std::string tp = "") {
  model::Split s = SP(id, contest, std::move(name), std::move(tp));
  s.SplitType = model::SplitTypeLeg;
  return s;
}

// "ID:Contest:Name:TimingPoint/Backup:OrderPos" of each split.
std::vector<std::string> Show(const std::vector<Splits::Item>& list) {
  std::vector<std::string> out;
  for (const auto& s : list) {
    out.push_back(std::to_string(s->ID) + ":" + std::to_string(s->Contest) + ":" + s->Name + ":" +
                  s->TimingPoint + "/" + s->Backup + ":" + std::to_string(s->OrderPos));
  }
  return out;
}

std::vector<std::string> Listing(Splits& t) {
  auto [all, err] = t.Get();
  EXPECT_FALSE(err) << errors::Text(err);
  return Show(all);
}

class SplitsTest : public memdbtest::TableTest<Splits, NewSplits, Listing> {
 protected:
  // Writes the splits straight into the file.
  void Seed(std::initializer_list<model::Split> list) {
    for (const auto& s : list) ASSERT_FALSE(file.db()->SplitCreateOrUpdate(s).err);
  }
};

TEST_F(SplitsTest, LoadsInTableOrder) {
  Seed({SP(3, 1, "c", "", "", 200), SP(1, 1, "a", "", "", 200), SP(2, 2, "b", "", "", 100)});
  auto t = Fresh();
  EXPECT_EQ(Listing(*t), (std::vector<std::string>{"2:2:b:/:100", "1:1:a:/:200", "3:1:c:/:200"}));
  EXPECT_EQ(Show(t->GetByContest(1).value),
            (std::vector<std::string>{"1:1:a:/:200", "3:1:c:/:200"}));
  EXPECT_TRUE(t->GetByContest(9).value.empty());
  auto [none, err] = t->GetByID(5);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(errors::Text(err), "split 5 not found");
  EXPECT_EQ(errors::No(err), -404);
}

TEST_F(SplitsTest, NamesAreCachedUntilAWrite) {
  auto t = Fresh();
  auto [empty, err0] = t->GetNames();
  ASSERT_FALSE(err0);
  EXPECT_TRUE(empty->empty());
  InsertChangeResult a = t->InsertChange(SP(0, 1, "A"));
  ASSERT_FALSE(a.err);
  InsertChangeResult b = t->InsertChange(SP(0, 1, "B"));
  ASSERT_FALSE(t->InsertChange(SP(0, 2, "A")).err);
  auto [names, err] = t->GetNames();
  ASSERT_FALSE(err);
  EXPECT_EQ(*names, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(t->GetNames().value, names);  // the cached list itself
  ASSERT_FALSE(t->Delete(b.id));
  EXPECT_EQ(*t->GetNames().value, (std::vector<std::string>{"A"}));
  // Renamed and moved behind the other "A" (a new OrderPos): names are exact.
  ASSERT_FALSE(t->InsertChange(SP(a.id, 1, "a")).err);
  EXPECT_EQ(*t->GetNames().value, (std::vector<std::string>{"A", "a"}));
}

TEST_F(SplitsTest, UsedTimingPointsSkipLegs) {
  auto t = Fresh();
  ASSERT_FALSE(t->InsertChange(SP(1, 1, "S1", "Start")).err);
  ASSERT_FALSE(t->InsertChange(Leg(2, 1, "Leg", "X")).err);
  ASSERT_FALSE(t->InsertChange(SP(3, 1, "S3", "Finish", "Start")).err);
  ASSERT_FALSE(t->InsertChange(SP(4, 2, "S4", "start")).err);
  EXPECT_EQ(t->GetUsedTimingPoints().value, (std::vector<std::string>{"Start", "Finish", "start"}));
}

TEST_F(SplitsTest, FirstContestSplitIsNoLeg) {
  auto t = Fresh();
  ASSERT_FALSE(t->InsertChange(Leg(1, 1, "Leg1")).err);
  ASSERT_FALSE(t->InsertChange(Leg(2, 2, "Leg2")).err);
  ASSERT_FALSE(t->InsertChange(SP(3, 2, "Split")).err);
  auto [none, err] = t->GetFirstContestSplit(1);
  EXPECT_FALSE(err);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(t->GetFirstContestSplit(2).value->ID, 3);
  EXPECT_EQ(t->GetFirstContestSplit(9).value, nullptr);
}

TEST_F(SplitsTest, InsertChangePlacesAndFlagsNameChanges) {
  auto t = Fresh();
  InsertChangeResult first = t->InsertChange(SP(0, 1, "A"));
  ASSERT_FALSE(first.err);
  EXPECT_TRUE(first.namesChanged);
  EXPECT_EQ(t->GetByID(first.id).value->OrderPos, 100);

  ASSERT_FALSE(t->InsertChange(SP(0, 1, "B", "", "", 300)).err);
  InsertChangeResult next = t->InsertChange(SP(0, 1, "C", "", "", -5));
  ASSERT_FALSE(next.err);
  EXPECT_EQ(t->GetByID(next.id).value->OrderPos, 400);

  model::Split changed = *t->GetByID(first.id).value;
  changed.Distance = decimal::Decimal::FromString("5").value;
  InsertChangeResult same = t->InsertChange(changed);
  ASSERT_FALSE(same.err);
  EXPECT_EQ(same.id, first.id);
  EXPECT_FALSE(same.namesChanged);
  changed.Name = "A2";
  EXPECT_TRUE(t->InsertChange(changed).namesChanged);

  EXPECT_EQ(FromFile(), (std::vector<std::string>{
                            std::to_string(first.id) + ":1:A2:/:100",
                            std::to_string(first.id + 1) + ":1:B:/:300",
                            std::to_string(next.id) + ":1:C:/:400",
                        }));
}

TEST_F(SplitsTest, FailedStoreLeavesMemory) {
  auto t = Fresh();
  InsertChangeResult a = t->InsertChange(SP(0, 1, "A", "Start"));
  ASSERT_FALSE(a.err);
  ASSERT_FALSE(t->GetNames().err);
  const auto before = Listing(*t);
  ASSERT_FALSE(file.Drop("splits"));

  InsertChangeResult failed = t->InsertChange(SP(a.id, 1, "Renamed"));
  EXPECT_TRUE(errors::Text(failed.err).starts_with("could not save split: "))
      << errors::Text(failed.err);
  EXPECT_EQ(failed.id, a.id);
  EXPECT_FALSE(failed.namesChanged);
  EXPECT_EQ(t->InsertChange(SP(0, 1, "New")).id, 0);
  EXPECT_TRUE(t->Delete(a.id));
  EXPECT_TRUE(t->OnTimingPointRenamed("start", "Goal"));
  EXPECT_TRUE(t->OnContestIDChanged(1, 2));
  ContestDeletedResult del = t->OnContestDeleted(1);
  EXPECT_TRUE(del.err);
  EXPECT_FALSE(del.changed);
  EXPECT_EQ(Listing(*t), before);
  EXPECT_EQ(*t->GetNames().value, (std::vector<std::string>{"A"}));
}

TEST_F(SplitsTest, DeleteOfAnUnknownIDIsNoError) {
  auto t = Fresh();
  ASSERT_FALSE(t->InsertChange(SP(1, 1, "A")).err);
  // Without its table the store would fail: the delete never reaches it.
  ASSERT_FALSE(file.Drop("splits"));
  EXPECT_FALSE(t->Delete(99));
  EXPECT_EQ(Listing(*t).size(), 1u);
}

TEST_F(SplitsTest, OnContestDeleted) {
  auto t = Fresh();
  ContestDeletedResult none = t->OnContestDeleted(1);
  EXPECT_FALSE(none.err);
  EXPECT_FALSE(none.changed);

  ASSERT_FALSE(t->InsertChange(SP(1, 1, "A")).err);
  ASSERT_FALSE(t->InsertChange(SP(2, 2, "B")).err);
  ASSERT_FALSE(t->InsertChange(SP(3, 1, "C")).err);
  ASSERT_FALSE(t->GetNames().err);
  ContestDeletedResult done = t->OnContestDeleted(1);
  EXPECT_FALSE(done.err);
  EXPECT_TRUE(done.changed);
  EXPECT_EQ(*t->GetNames().value, (std::vector<std::string>{"B"}));
  EXPECT_EQ(FromFile(), (std::vector<std::string>{"2:2:B:/:200"}));
}

TEST_F(SplitsTest, OnContestDeletedStopsAtAFailureAndKeepsWhatTheFileKeeps) {
  auto t = Fresh();
  ASSERT_FALSE(t->InsertChange(SP(1, 1, "A")).err);
  ASSERT_FALSE(t->InsertChange(SP(2, 1, "B")).err);
  ASSERT_FALSE(t->InsertChange(SP(3, 1, "C")).err);
  ASSERT_FALSE(file.Refuse("DELETE", "splits", "OLD.ID = 2"));
  ContestDeletedResult res = t->OnContestDeleted(1);
  EXPECT_NE(errors::Text(res.err).find("refused"), std::string::npos) << errors::Text(res.err);
  EXPECT_TRUE(res.changed);
  // Split 1 is gone; split 2 could not go and split 3 was not tried: memory
  // and file agree.
  const std::vector<std::string> want{"2:1:B:/:200", "3:1:C:/:300"};
  EXPECT_EQ(Listing(*t), want);
  EXPECT_EQ(FromFile(), want);
}

TEST_F(SplitsTest, OnContestIDChanged) {
  Seed({SP(1, 1, "A", "", "", 100), SP(2, 2, "B", "", "", 200), SP(3, 1, "C", "", "", 300)});
  {
    // Not loaded: only the file changes, and the next load reads it.
    auto t = Fresh();
    ASSERT_FALSE(t->OnContestIDChanged(1, 5));
    EXPECT_FALSE(t->IsLoaded());
    EXPECT_EQ(Listing(*t), (std::vector<std::string>{"1:5:A:/:100", "2:2:B:/:200", "3:5:C:/:300"}));
  }
  auto t = Fresh();
  ASSERT_FALSE(t->Get().err);
  auto [before, err] = t->GetByID(1);
  ASSERT_FALSE(err);
  ASSERT_FALSE(t->OnContestIDChanged(5, 7));
  EXPECT_EQ(before->Contest, 5);  // a reader's record never changes under it
  const std::vector<std::string> want{"1:7:A:/:100", "2:2:B:/:200", "3:7:C:/:300"};
  EXPECT_EQ(Listing(*t), want);
  EXPECT_EQ(FromFile(), want);
}

TEST_F(SplitsTest, OnTimingPointRenamedIgnoresCase) {
  auto t = Fresh();
  ASSERT_FALSE(t->InsertChange(SP(1, 1, "A", "FINISH", "finish")).err);
  ASSERT_FALSE(t->InsertChange(SP(2, 1, "B", "Start", "Finish")).err);
  ASSERT_FALSE(t->InsertChange(SP(3, 1, "C", "Finishing", "")).err);
  ASSERT_FALSE(t->GetNames().err);
  ASSERT_FALSE(t->OnTimingPointRenamed("Finish", "Goal"));
  const std::vector<std::string> want{"1:1:A:Goal/Goal:100", "2:1:B:Start/Goal:200",
                                      "3:1:C:Finishing/:300"};
  EXPECT_EQ(Listing(*t), want);
  EXPECT_EQ(FromFile(), want);
}

TEST_F(SplitsTest, FailedLoadIsWrapped) {
  ASSERT_FALSE(file.Drop("splits"));
  auto t = Fresh();
  EXPECT_TRUE(errors::Text(t->Get().err).starts_with("could not load splits: "));
  EXPECT_TRUE(t->GetNames().err);
  EXPECT_FALSE(t->IsLoaded());
}

}  // namespace
}  // namespace omnix::splits
