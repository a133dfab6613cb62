#include "omnixserver/pkg/events/memdb/timingpoints/timingpoints.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omnixserver/pkg/events/memdb/memdbtest/table_fixture.h"

namespace omnix::timingpoints {
namespace {

model::TimingPoint TP(std::string name, int64_t orderPos = 0, int64_t type = 0) {
  model::TimingPoint tp;
  tp.Name = std::move(name);
  tp.OrderPos = orderPos;
  tp.Type = type;
  return tp;
}

// "Name:OrderPos" of every timing point, in the table's order.
std::vector<std::string> Listing(TimingPoints& t) {
  return memdbtest::Listing(t, [](const TimingPoints::Item& tp) {
    return tp->Name + ":" + std::to_string(tp->OrderPos);
  });
}

class TimingPointsTest : public memdbtest::TableTest<TimingPoints, NewTimingPoints, Listing> {};

TEST_F(TimingPointsTest, LoadsSortedByOrderPosThenNameBytes) {
  for (const auto& tp : {TP("b", 5), TP("Finish", 9), TP("a", 5), TP("B", 5), TP("Start", 1)}) {
    ASSERT_FALSE(file.db()->TimingPointCreateOrUpdate(tp));
  }
  auto t = Fresh();
  EXPECT_FALSE(t->IsLoaded());
  EXPECT_EQ(Listing(*t), (std::vector<std::string>{"Start:1", "B:5", "a:5", "b:5", "Finish:9"}));
  EXPECT_TRUE(t->IsLoaded());
}

TEST_F(TimingPointsTest, NewPointsGoAfterAllOthers) {
  auto t = Fresh();
  ASSERT_FALSE(t->InsertChange("", TP("Start")));
  ASSERT_FALSE(t->InsertChange("", TP("Km5", -3)));
  ASSERT_FALSE(t->InsertChange("", TP("Fixed", 150)));
  ASSERT_FALSE(t->InsertChange("", TP("Finish")));
  // Placed after the highest OrderPos held, whatever the order of writing.
  const std::vector<std::string> want{"Start:100", "Fixed:150", "Km5:200", "Finish:300"};
  EXPECT_EQ(Listing(*t), want);
  EXPECT_EQ(FromFile(), want);
}

TEST_F(TimingPointsTest, GetByNameIgnoresCase) {
  auto t = Fresh();
  ASSERT_FALSE(t->InsertChange("", TP("Finish", 0, 1)));
  for (const char* name : {"Finish", "finish", "FINISH"}) {
    auto [tp, err] = t->GetByName(name);
    ASSERT_FALSE(err) << name;
    EXPECT_EQ(tp->Name, "Finish");
    EXPECT_EQ(tp->Type, 1);
  }
  auto [tp, err] = t->GetByName("goal");
  EXPECT_EQ(tp, nullptr);
  EXPECT_EQ(errors::Text(err), "timing point \"goal\" not found");
  EXPECT_EQ(errors::No(err), -404);
}

// Each case starts from Start (100) and Finish (200) and makes one change.
TEST_F(TimingPointsTest, InsertChangeCreatesChangesAndRenames) {
  struct Case {
    std::string what;
    std::string oldName;
    model::TimingPoint tp;
    std::string wantErr;  // empty: success
    int64_t wantErrNo;
    std::vector<std::string> want;  // the table afterwards, in memory and in the file
  };
  const std::vector<Case> cases = {
      {"same name in other case without old name changes it",
       "",
       TP("START", 0, 7),
       "",
       0,
       {"Finish:200", "START:300"}},
      {"rename to another name", "Start", TP("Begin", 100), "", 0, {"Begin:100", "Finish:200"}},
      {"rename by the old name in other case",
       "sTaRt",
       TP("Begin", 100),
       "",
       0,
       {"Begin:100", "Finish:200"}},
      {"rename to other case of the same name",
       "Start",
       TP("start", 100),
       "",
       0,
       {"start:100", "Finish:200"}},
      {"rename onto an existing point",
       "Start",
       TP("finish", 100),
       "timing point name existing",
       -400,
       {"Start:100", "Finish:200"}},
      {"old name that is not held creates",
       "Gone",
       TP("Km10", 150),
       "",
       0,
       {"Start:100", "Km10:150", "Finish:200"}},
      {"empty name", "Start", TP(""), "no name given", -400, {"Start:100", "Finish:200"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    memdbtest::EventFile f;
    auto t = NewTimingPoints(f.db(), f.la());
    ASSERT_FALSE(t->InsertChange("", TP("Start", 100)));
    ASSERT_FALSE(t->InsertChange("", TP("Finish", 200)));
    errors::Error err = t->InsertChange(c.oldName, c.tp);
    EXPECT_EQ(errors::Text(err), c.wantErr);
    EXPECT_EQ(errors::No(err), c.wantErrNo);
    EXPECT_EQ(Listing(*t), c.want);
    f.Reopen();
    EXPECT_EQ(Listing(*NewTimingPoints(f.db(), f.la())), c.want);
  }
}

TEST_F(TimingPointsTest, ChangedPointIsANewRecord) {
  auto t = Fresh();
  ASSERT_FALSE(t->InsertChange("", TP("Start", 100, 1)));
  auto [before, err] = t->GetByName("Start");
  ASSERT_FALSE(err);
  ASSERT_FALSE(t->InsertChange("Start", TP("Start", 100, 2)));
  EXPECT_EQ(before->Type, 1);  // a reader's record never changes under it
  EXPECT_EQ(t->GetByName("start").value->Type, 2);
}

TEST_F(TimingPointsTest, Delete) {
  auto t = Fresh();
  ASSERT_FALSE(t->InsertChange("", TP("Start")));
  ASSERT_FALSE(t->InsertChange("", TP("Finish")));
  errors::Error err = t->Delete("Goal");
  EXPECT_EQ(errors::Text(err), "timing point \"Goal\" not found");
  EXPECT_EQ(errors::No(err), -400);
  ASSERT_FALSE(t->Delete("FINISH"));
  EXPECT_EQ(Listing(*t), (std::vector<std::string>{"Start:100"}));
  EXPECT_EQ(FromFile(), (std::vector<std::string>{"Start:100"}));
}

TEST_F(TimingPointsTest, FailedStoreLeavesMemory) {
  auto t = Fresh();
  ASSERT_FALSE(t->InsertChange("", TP("Start")));
  ASSERT_FALSE(file.Drop("timingpoints"));
  EXPECT_TRUE(t->InsertChange("", TP("Finish")));
  EXPECT_TRUE(t->InsertChange("Start", TP("Begin")));
  EXPECT_TRUE(t->Delete("Start"));
  EXPECT_EQ(Listing(*t), (std::vector<std::string>{"Start:100"}));
}

TEST_F(TimingPointsTest, FailedLoadIsWrappedAndRetried) {
  ASSERT_FALSE(file.store().Exec("ALTER TABLE timingpoints RENAME TO tp_away").err);
  auto t = Fresh();
  auto [all, err] = t->Get();
  EXPECT_TRUE(errors::Text(err).starts_with("could not load timing points: ")) << errors::Text(err);
  EXPECT_FALSE(t->IsLoaded());
  ASSERT_FALSE(file.store().Exec("ALTER TABLE tp_away RENAME TO timingpoints").err);
  EXPECT_FALSE(t->Get().err);
  EXPECT_TRUE(t->IsLoaded());
}

}  // namespace
}  // namespace omnix::timingpoints
