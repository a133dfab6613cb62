#include "omnixserver/pkg/database/sqlite/timingpoints.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "omnixserver/pkg/database/sqlite/accessor_testing.h"

namespace omnix::sqlite {
namespace {

using ::testing::ElementsAre;
using testing::MustExec;
using testing::QueryInt;
using testing::QueryText;
using ::testing::StartsWith;

model::TimingPoint Point(std::string name, int64_t orderPos) {
  model::TimingPoint tp;
  tp.Name = std::move(name);
  tp.Type = 1;
  tp.DDT = 30;
  tp.IgnoreIfTimeIn = 7;
  tp.IgnoreBefore = decimal::Decimal(15000);  // 1.5 s
  tp.IgnoreAfter = decimal::Decimal(-36000000);
  tp.Position = "48.1,11.5";
  tp.OrderPos = orderPos;
  tp.SubtractT0 = 2;
  tp.IgnorePS = 1;
  tp.Color = "#FF0000";
  return tp;
}

void ExpectSamePoint(const model::TimingPoint& got, const model::TimingPoint& want) {
  EXPECT_EQ(got.Name, want.Name);
  EXPECT_EQ(got.Type, want.Type);
  EXPECT_EQ(got.DDT, want.DDT);
  EXPECT_EQ(got.IgnoreIfTimeIn, want.IgnoreIfTimeIn);
  EXPECT_EQ(got.IgnoreBefore, want.IgnoreBefore);
  EXPECT_EQ(got.IgnoreAfter, want.IgnoreAfter);
  EXPECT_EQ(got.Position, want.Position);
  EXPECT_EQ(got.OrderPos, want.OrderPos);
  EXPECT_EQ(got.SubtractT0, want.SubtractT0);
  EXPECT_EQ(got.IgnorePS, want.IgnorePS);
  EXPECT_EQ(got.Color, want.Color);
}

class TimingPointsTest : public testing::AccessorTest {
 protected:
  void Store(const model::TimingPoint& tp) {
    EXPECT_EQ(store_.TimingPointCreateOrUpdate(tp), nullptr) << tp.Name;
  }
  std::vector<std::shared_ptr<model::TimingPoint>> Load() {
    auto [list, err] = store_.TimingPointsLoad();
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return list;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& tp : Load()) names.push_back(tp->Name);
    return names;
  }
  // Rows as another program may leave them: several spellings of one name.
  void StoreRaw(std::string_view name, int64_t orderPos) {
    auto [res, err] =
        raw_->Exec("INSERT INTO timingpoints (Name, OrderPos) VALUES (?, ?)", {name, orderPos});
    EXPECT_EQ(err, nullptr) << errors::Text(err);
  }
};

TEST_F(TimingPointsTest, RoundTripInLoadOrder) {
  EXPECT_TRUE(Load().empty());
  struct Case {
    const char* name;
    model::TimingPoint in;
  };
  model::TimingPoint zero;
  zero.Name = "";  // the empty name is a name like any other
  zero.OrderPos = 2;
  const Case cases[] = {
      {"every field set", Point("Finish", 3)},
      {"zero values", zero},
      {"non-ASCII name, first in order", Point("Ölberg", -1)},
  };
  for (const auto& c : cases) Store(c.in);

  const auto list = Load();
  ASSERT_EQ(list.size(), 3u);
  ExpectSamePoint(*list[0], cases[2].in);
  ExpectSamePoint(*list[1], cases[1].in);
  ExpectSamePoint(*list[2], cases[0].in);

  // The decimals as their raw integers.
  EXPECT_EQ(QueryText(raw_,
                      "SELECT IgnoreBefore || '|' || IgnoreAfter || '|' || typeof(IgnoreBefore) "
                      "FROM timingpoints WHERE Name = 'Finish'"),
            "15000|-36000000|integer");
}

TEST_F(TimingPointsTest, CreateUnderAnExistingNameReplacesTheRow) {
  Store(Point("Finish", 3));
  model::TimingPoint other;
  other.Name = "Finish";
  other.Color = "blue";
  Store(other);
  const auto list = Load();
  ASSERT_EQ(list.size(), 1u);
  ExpectSamePoint(*list[0], other);
}

TEST_F(TimingPointsTest, RenameChangesEveryColumnAndNothingElse) {
  Store(Point("Finish", 3));
  Store(Point("Start", 1));
  MustExec(raw_, "INSERT INTO timingpointrules (TimingPoint) VALUES ('Finish')");

  model::TimingPoint goal = Point("Goal", 5);
  goal.Color = "#00FF00";
  goal.Position = "0,0";
  ASSERT_EQ(store_.TimingPointUpdate("Finish", goal), nullptr);
  const auto list = Load();
  ASSERT_EQ(list.size(), 2u);
  ExpectSamePoint(*list[1], goal);
  EXPECT_EQ(list[0]->Name, "Start");
  // The rules follow through their own table, not here.
  EXPECT_EQ(QueryText(raw_, "SELECT TimingPoint FROM timingpointrules"), "Finish");

  // A name that no row has: nothing changes, no failure.
  ASSERT_EQ(store_.TimingPointUpdate("Nowhere", Point("Elsewhere", 9)), nullptr);
  ASSERT_EQ(store_.TimingPointDelete("Nowhere"), nullptr);
  EXPECT_THAT(Names(), ElementsAre("Start", "Goal"));
}

TEST_F(TimingPointsTest, RenameOntoAnotherPointsNameFails) {
  Store(Point("Finish", 3));
  Store(Point("Start", 1));
  testing::LogCapture logs;
  EXPECT_EQ(errors::Text(store_.TimingPointUpdate("Finish", Point("Start", 7))),
            "update failed: <nil>: UNIQUE constraint failed: timingpoints.Name");
  EXPECT_EQ(logs.Count("SQLite Exec error"), 0u);
  const auto list = Load();
  ASSERT_EQ(list.size(), 2u);
  ExpectSamePoint(*list[1], Point("Finish", 3));
}

// Names are matched as the in-memory table matches them: without regard to
// case, by Unicode simple case folding. Otherwise a point renamed or deleted
// under another spelling stays in the file and returns with the next load.
TEST_F(TimingPointsTest, NamesMatchWithoutRegardToCase) {
  struct Case {
    const char* name;
    std::vector<std::string> stored;  // stored in this order, OrderPos 0, 1, ...
    std::string given;                // the name the operation is called with
    bool rename;                      // rename to "Renamed" (same OrderPos 0), else delete
    std::vector<std::string> after;   // the names stored afterwards, by name
  };
  const Case cases[] = {
      {"delete start", {"Start", "Finish"}, "start", false, {"Finish"}},
      {"rename FINISH", {"Start", "Finish"}, "FINISH", true, {"Renamed", "Start"}},
      {"delete ölberg", {"Ölberg", "Start"}, "ölberg", false, {"Start"}},
      {"rename ÖLBERG", {"Ölberg", "Start"}, "ÖLBERG", true, {"Renamed", "Start"}},
      {"a name that only resembles", {"Straße"}, "STRASSE", false, {"Straße"}},
      // Spellings that only another program can have left side by side.
      {"delete takes every spelling", {"START", "Start", "Finish"}, "start", false, {"Finish"}},
      {"rename prefers the exact spelling",
       {"START", "Start"},
       "Start",
       true,
       {"Renamed", "START"}},
      {"rename else takes the first in load order",
       {"START", "Start"},
       "start",
       true,
       {"Renamed", "Start"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MustExec(raw_, "DELETE FROM timingpoints");
    for (size_t i = 0; i < c.stored.size(); ++i) StoreRaw(c.stored[i], static_cast<int64_t>(i));
    model::TimingPoint renamed;
    renamed.Name = "Renamed";
    const errors::Error err =
        c.rename ? store_.TimingPointUpdate(c.given, renamed) : store_.TimingPointDelete(c.given);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    std::vector<std::string> after = Names();
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, c.after);
  }
}

TEST_F(TimingPointsTest, CaseInsensitiveDeleteJoinsTheCallersTransaction) {
  StoreRaw("Start", 1);
  StoreRaw("Finish", 2);
  store_.StartTransaction();
  ASSERT_EQ(store_.TimingPointDelete("START"), nullptr);
  ASSERT_EQ(store_.TimingPointUpdate("finish", Point("Goal", 2)), nullptr);
  EXPECT_THAT(Names(), ElementsAre("Goal"));
  store_.CommitTransaction();
  EXPECT_EQ(QueryText(raw_, "SELECT group_concat(Name) FROM timingpoints"), "Goal");
}

TEST_F(TimingPointsTest, FailuresLeaveEverySpelling) {
  StoreRaw("Start", 1);
  StoreRaw("START", 2);
  // The second row refuses; the first row's delete is undone with it.
  MustExec(raw_,
           "CREATE TRIGGER refuse BEFORE DELETE ON timingpoints WHEN OLD.Name = 'START' "
           "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_EQ(errors::Text(store_.TimingPointDelete("start")),
            "could not delete name [start] <nil>: refused");
  EXPECT_EQ(QueryInt(raw_, "SELECT count(*) FROM timingpoints"), 2);

  MustExec(raw_,
           "CREATE TRIGGER refuseUpdate BEFORE UPDATE ON timingpoints "
           "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_EQ(errors::Text(store_.TimingPointUpdate("start", Point("Goal", 1))),
            "update failed: <nil>: refused");
  MustExec(raw_,
           "CREATE TRIGGER refuseInsert BEFORE INSERT ON timingpoints "
           "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_EQ(errors::Text(store_.TimingPointCreateOrUpdate(Point("Goal", 1))),
            "update failed: <nil>: refused");
  EXPECT_EQ(QueryText(raw_,
                      "SELECT group_concat(Name) FROM (SELECT Name FROM timingpoints ORDER "
                      "BY OrderPos)"),
            "Start,START");

  // Without the table even the look-up of the stored names fails.
  MustExec(raw_, "DROP TABLE timingpoints");
  EXPECT_EQ(errors::Text(store_.TimingPointsLoad().err),
            "query failed: no such table: timingpoints");
  EXPECT_EQ(errors::Text(store_.TimingPointUpdate("Start", Point("Goal", 1))),
            "update failed: <nil>: no such table: timingpoints");
  EXPECT_EQ(errors::Text(store_.TimingPointDelete("Start")),
            "could not delete name [Start] <nil>: no such table: timingpoints");
}

}  // namespace
}  // namespace omnix::sqlite
