#include "omnixserver/pkg/database/sqlite/splits.h"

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
using ::testing::StartsWith;

decimal::Decimal Dec(std::string_view s) { return decimal::Decimal::FromString(s).value; }

// A split with every field set to something other than its zero value.
model::Split FullSplit() {
  model::Split s;
  s.Contest = 2;
  s.Name = "Half";
  s.TimingPoint = "TP21";
  s.Backup = "TP21b";
  s.BackupOffset = Dec("-1.5");
  s.TypeOfSport = 3;
  s.Distance = Dec("21.0975");
  s.DistanceUnit = "km";
  s.DistanceFrom = 1;
  s.TimeMin = Dec("180");
  s.TimeMax = Dec("7200.25");
  s.Color = "#123456";
  s.OrderPos = 4;
  s.SplitType = model::SplitTypeLeg;
  s.SectorFrom = 5;
  s.SectorTo = 6;
  s.SpeedOrPace = "pace";
  s.TimeMode = model::SplitTimeModeMinKm;
  s.Label = "HM";
  s.SectorFrom2 = 7;
  s.SectorTo2 = 8;
  return s;
}

void ExpectSameSplit(const model::Split& got, const model::Split& want) {
  EXPECT_EQ(got.ID, want.ID);
  EXPECT_EQ(got.Contest, want.Contest);
  EXPECT_EQ(got.Name, want.Name);
  EXPECT_EQ(got.TimingPoint, want.TimingPoint);
  EXPECT_EQ(got.Backup, want.Backup);
  EXPECT_EQ(got.BackupOffset, want.BackupOffset);
  EXPECT_EQ(got.TypeOfSport, want.TypeOfSport);
  EXPECT_EQ(got.Distance, want.Distance);
  EXPECT_EQ(got.DistanceUnit, want.DistanceUnit);
  EXPECT_EQ(got.DistanceFrom, want.DistanceFrom);
  EXPECT_EQ(got.TimeMin, want.TimeMin);
  EXPECT_EQ(got.TimeMax, want.TimeMax);
  EXPECT_EQ(got.Color, want.Color);
  EXPECT_EQ(got.OrderPos, want.OrderPos);
  EXPECT_EQ(got.SplitType, want.SplitType);
  EXPECT_EQ(got.SectorFrom, want.SectorFrom);
  EXPECT_EQ(got.SectorTo, want.SectorTo);
  EXPECT_EQ(got.SpeedOrPace, want.SpeedOrPace);
  EXPECT_EQ(got.TimeMode, want.TimeMode);
  EXPECT_EQ(got.Label, want.Label);
  EXPECT_EQ(got.SectorFrom2, want.SectorFrom2);
  EXPECT_EQ(got.SectorTo2, want.SectorTo2);
}

class SplitsTest : public testing::AccessorTest {
 protected:
  int64_t Store(const model::Split& s) {
    auto [id, err] = store_.SplitCreateOrUpdate(s);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return id;
  }
  int64_t Store(int64_t id, int64_t contest, int64_t orderPos) {
    model::Split s = FullSplit();
    s.ID = id;
    s.Contest = contest;
    s.OrderPos = orderPos;
    s.Name = "split " + std::to_string(id);
    return Store(s);
  }
  std::vector<model::Split> LoadAll() {
    auto [list, err] = store_.SplitsLoad();
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    std::vector<model::Split> out;
    for (const auto& s : list) out.push_back(*s);
    return out;
  }
  model::Split Load(int64_t id) {
    for (const auto& s : LoadAll()) {
      if (s.ID == id) return s;
    }
    ADD_FAILURE() << "no split " << id;
    return {};
  }
  // ID and contest of every split, in load order.
  std::vector<std::pair<int64_t, int64_t>> IDsAndContests() {
    std::vector<std::pair<int64_t, int64_t>> out;
    for (const auto& s : LoadAll()) out.emplace_back(s.ID, s.Contest);
    return out;
  }
};

TEST_F(SplitsTest, EmptyTableLoadsEmpty) {
  auto [list, err] = store_.SplitsLoad();
  EXPECT_EQ(err, nullptr);
  EXPECT_TRUE(list.empty());
}

TEST_F(SplitsTest, RoundTripAndStorageForms) {
  struct Case {
    const char* name;
    model::Split in;
    // BackupOffset|Distance|PaceMin|PaceMax|SplitType as the file holds them.
    const char* stored;
  };
  std::vector<Case> cases;
  cases.push_back({"every field set", FullSplit(), "-15000|210975|1800000|72002500|9"});
  cases.push_back({"zero record", model::Split(), "0|0|0|0|0"});
  {
    model::Split s = FullSplit();
    s.Name = "  Zwischenzeit\r\n";
    s.TimingPoint = "'; DROP TABLE splits; --";
    s.TimeMin = decimal::Decimal(INT64_MIN);
    s.TimeMax = decimal::Decimal(INT64_MAX);
    s.SplitType = model::SplitTypeInternal;
    s.Contest = -1;  // contests are not checked
    cases.push_back({"texts as passed in, extreme numbers", s,
                     "-15000|210975|-9223372036854775808|9223372036854775807|2"});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t id = Store(c.in);
    ASSERT_GT(id, 0);
    EXPECT_EQ(QueryText(raw_,
                        "SELECT BackupOffset || '|' || Distance || '|' || PaceMin || '|' || "
                        "PaceMax || '|' || SplitType FROM splits WHERE ID = " +
                            std::to_string(id)),
              c.stored);
    model::Split want = c.in;
    want.ID = id;
    ExpectSameSplit(Load(id), want);
  }
}

TEST_F(SplitsTest, LoadSortsByOrderPosAlone) {
  // ID, contest, position.
  Store(1, 2, 30);
  Store(2, 1, 10);
  Store(3, 3, 20);
  Store(4, 1, 40);
  Store(5, 2, -5);
  EXPECT_EQ(IDsAndContests(),
            (std::vector<std::pair<int64_t, int64_t>>{{5, 2}, {2, 1}, {3, 3}, {1, 2}, {4, 1}}));
}

TEST_F(SplitsTest, NewIDsUpsertsAndDelete) {
  const int64_t a = Store(0, 1, 1);
  EXPECT_GT(a, 0);
  EXPECT_EQ(Store(12, 1, 2), 12);  // an ID no row has inserts the row under it
  model::Split s = Load(12);
  s.TimingPoint = "renamed";
  EXPECT_EQ(Store(s), 12);
  EXPECT_EQ(Load(12).TimingPoint, "renamed");
  EXPECT_EQ(LoadAll().size(), 2u);

  EXPECT_EQ(store_.SplitDelete(12), nullptr);
  EXPECT_EQ(store_.SplitDelete(12), nullptr);  // no such row: no failure
  EXPECT_EQ(IDsAndContests(), (std::vector<std::pair<int64_t, int64_t>>{{a, 1}}));
}

TEST_F(SplitsTest, UpdateContest) {
  struct Case {
    const char* name;
    int64_t from, to;
    std::vector<std::pair<int64_t, int64_t>> after;  // ID and contest of each split
  };
  const Case cases[] = {
      {"2 to 5: every split of 2 moves, 5's stays", 2, 5, {{1, 5}, {2, 1}, {3, 5}, {4, 5}}},
      {"no split in contest 7: no change", 7, 5, {{1, 2}, {2, 1}, {3, 2}, {4, 5}}},
      {"onto a contest that does not exist", 1, 99, {{1, 2}, {2, 99}, {3, 2}, {4, 5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MustExec(raw_, "DELETE FROM splits");
    Store(1, 2, 1);
    Store(2, 1, 2);
    Store(3, 2, 3);
    Store(4, 5, 4);
    EXPECT_EQ(store_.SplitsUpdateContest(c.from, c.to), nullptr);
    EXPECT_EQ(IDsAndContests(), c.after);
  }
}

TEST_F(SplitsTest, FailuresAndTheirTexts) {
  Store(3, 2, 1);
  MustExec(raw_,
           "CREATE TRIGGER refuse_delete BEFORE DELETE ON splits BEGIN SELECT RAISE(ABORT, "
           "'refused'); END; CREATE TRIGGER refuse_update BEFORE UPDATE ON splits BEGIN SELECT "
           "RAISE(ABORT, 'refused'); END");
  // The two split texts end with a line feed before the cause.
  EXPECT_EQ(errors::Text(store_.SplitDelete(3)), "could not delete ID[3] <nil>\n: refused");
  EXPECT_EQ(errors::Text(store_.SplitsUpdateContest(2, 5)), "update failed: <nil>\n: refused");
  auto [id, err] = store_.SplitCreateOrUpdate(Load(3));
  EXPECT_EQ(id, 0);
  EXPECT_EQ(errors::Text(err), "update failed: <nil>: refused");
  EXPECT_EQ(Load(3).Contest, 2);

  // A value that fits no field fails the load with the read error itself.
  MustExec(raw_, "INSERT INTO splits (ID, PaceMin) VALUES (5, 'slow')");
  auto [list, loadErr] = store_.SplitsLoad();
  EXPECT_TRUE(list.empty());
  EXPECT_THAT(errors::Text(loadErr),
              StartsWith("sql: Scan error on column index 10, name \"PaceMin\": "));

  MustExec(raw_, "DROP TABLE splits");
  auto [none, err2] = store_.SplitsLoad();
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(errors::Text(err2), "query failed: no such table: splits");
}

}  // namespace
}  // namespace omnix::sqlite
