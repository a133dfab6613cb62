#include "omnixserver/pkg/database/sqlite/teamscores.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "omnixserver/pkg/database/sqlite/accessor_testing.h"

namespace omnix::sqlite {
namespace {

using testing::MustExec;
using testing::QueryInt;
using testing::QueryText;

// A definition whose every field differs from every other, so that a value
// written into the wrong column shows.
model::TeamScore FullTeamScore() {
  model::TeamScore t;
  t.Name = "Club ranking";
  t.ResultID1 = 11;
  t.SortDesc1 = true;
  t.ResultMode1 = 21;
  t.ResultID2 = 12;
  t.SortDesc2 = true;
  t.ResultMode2 = 22;
  t.ResultID3 = 13;
  t.SortDesc3 = true;
  t.ResultMode3 = 23;
  t.ResultID4 = 14;
  t.ResultMode4 = 24;
  t.MinTotal = 3;
  t.MaxTotal = 5;
  t.MinFemale = 1;
  t.MaxFemale = 4;
  t.MaxTeams = 99;
  t.Filter = "[Club]<>\"\"";
  t.RealTime = true;
  t.TimeFormat = "HH:mm:ss";
  t.LapTimes = 2;
  t.LapTimesLemans = true;
  t.LapTimesZeroStart = true;
  t.LapModeLocation = "Finish";
  t.TeamSort = "[Time]";
  t.Assigning1 = "[Club]";
  t.Grouping1 = "[Contest]";
  t.Assigning2 = "a2";
  t.Grouping2 = "g2";
  t.Assigning3 = "a3";
  t.Grouping3 = "g3";
  t.Assigning4 = "a4";
  t.Grouping4 = "g4";
  t.UseTies = true;
  t.LapTimesSubtractT0 = true;
  t.LapTimesPenaltyTimeResult = 31;
  t.LapTimesPenaltyLapsResult = 32;
  t.LapTimesCountLemansAsLap = true;
  t.LapTimesMinLapTime = decimal::Decimal(15000);  // 1.5 s
  t.LapTimesIgnoreBefore = decimal::Decimal(15001);
  t.LapTimesIgnoreAfter = decimal::Decimal(-15002);
  return t;
}

void ExpectSameTeamScore(const model::TeamScore& got, const model::TeamScore& want) {
  EXPECT_EQ(got.ID, want.ID);
  EXPECT_EQ(got.Name, want.Name);
  EXPECT_EQ(got.ResultID1, want.ResultID1);
  EXPECT_EQ(got.SortDesc1, want.SortDesc1);
  EXPECT_EQ(got.ResultMode1, want.ResultMode1);
  EXPECT_EQ(got.ResultID2, want.ResultID2);
  EXPECT_EQ(got.SortDesc2, want.SortDesc2);
  EXPECT_EQ(got.ResultMode2, want.ResultMode2);
  EXPECT_EQ(got.ResultID3, want.ResultID3);
  EXPECT_EQ(got.SortDesc3, want.SortDesc3);
  EXPECT_EQ(got.ResultMode3, want.ResultMode3);
  EXPECT_EQ(got.ResultID4, want.ResultID4);
  EXPECT_EQ(got.ResultMode4, want.ResultMode4);
  EXPECT_EQ(got.MinTotal, want.MinTotal);
  EXPECT_EQ(got.MaxTotal, want.MaxTotal);
  EXPECT_EQ(got.MinFemale, want.MinFemale);
  EXPECT_EQ(got.MaxFemale, want.MaxFemale);
  EXPECT_EQ(got.MaxTeams, want.MaxTeams);
  EXPECT_EQ(got.Filter, want.Filter);
  EXPECT_EQ(got.RealTime, want.RealTime);
  EXPECT_EQ(got.TimeFormat, want.TimeFormat);
  EXPECT_EQ(got.LapTimes, want.LapTimes);
  EXPECT_EQ(got.LapTimesLemans, want.LapTimesLemans);
  EXPECT_EQ(got.LapTimesZeroStart, want.LapTimesZeroStart);
  EXPECT_EQ(got.LapModeLocation, want.LapModeLocation);
  EXPECT_EQ(got.TeamSort, want.TeamSort);
  EXPECT_EQ(got.Assigning1, want.Assigning1);
  EXPECT_EQ(got.Grouping1, want.Grouping1);
  EXPECT_EQ(got.Assigning2, want.Assigning2);
  EXPECT_EQ(got.Grouping2, want.Grouping2);
  EXPECT_EQ(got.Assigning3, want.Assigning3);
  EXPECT_EQ(got.Grouping3, want.Grouping3);
  EXPECT_EQ(got.Assigning4, want.Assigning4);
  EXPECT_EQ(got.Grouping4, want.Grouping4);
  EXPECT_EQ(got.UseTies, want.UseTies);
  EXPECT_EQ(got.LapTimesSubtractT0, want.LapTimesSubtractT0);
  EXPECT_EQ(got.LapTimesPenaltyTimeResult, want.LapTimesPenaltyTimeResult);
  EXPECT_EQ(got.LapTimesPenaltyLapsResult, want.LapTimesPenaltyLapsResult);
  EXPECT_EQ(got.LapTimesCountLemansAsLap, want.LapTimesCountLemansAsLap);
  EXPECT_EQ(got.LapTimesMinLapTime, want.LapTimesMinLapTime);
  EXPECT_EQ(got.LapTimesIgnoreBefore, want.LapTimesIgnoreBefore);
  EXPECT_EQ(got.LapTimesIgnoreAfter, want.LapTimesIgnoreAfter);
}

class TeamScoresTest : public testing::AccessorTest {
 protected:
  int64_t Store(const model::TeamScore& t) {
    auto [id, err] = store_.TeamScoreCreateOrUpdate(t);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return id;
  }
  std::vector<std::shared_ptr<model::TeamScore>> Load() {
    auto [list, err] = store_.TeamScoresLoad();
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return list;
  }
};

TEST_F(TeamScoresTest, RoundTripSortedByID) {
  EXPECT_TRUE(Load().empty());
  model::TeamScore full = FullTeamScore();
  full.ID = 9;
  model::TeamScore zero;
  zero.ID = 2;
  model::TeamScore mixed = FullTeamScore();
  mixed.ID = 5;
  mixed.SortDesc2 = false;
  mixed.RealTime = false;
  mixed.LapTimesCountLemansAsLap = false;
  mixed.Name = "";
  for (const auto* t : {&full, &zero, &mixed}) EXPECT_EQ(Store(*t), t->ID);

  const auto list = Load();
  ASSERT_EQ(list.size(), 3u);
  ExpectSameTeamScore(*list[0], zero);
  ExpectSameTeamScore(*list[1], mixed);
  ExpectSameTeamScore(*list[2], full);
}

TEST_F(TeamScoresTest, StorageForms) {
  model::TeamScore t = FullTeamScore();
  t.ID = 1;
  t.SortDesc2 = false;
  Store(t);
  const std::string row = " FROM teamScores WHERE ID = 1";
  // Booleans as 1 or 0 in integer columns, decimals as their raw integers.
  EXPECT_EQ(QueryText(raw_,
                      "SELECT SortDesc1 || SortDesc2 || SortDesc3 || RealTime || "
                      "LapTimesLemans || LapTimesZeroStart || UseTies || "
                      "LapTimesSubtractT0 || LapTimesCountLemansAsLap || typeof(UseTies)" +
                          row),
            "101111111integer");
  EXPECT_EQ(QueryText(raw_,
                      "SELECT LapTimesMinLapTime || '|' || LapTimesIgnoreBefore || '|' || "
                      "LapTimesIgnoreAfter" +
                          row),
            "15000|15001|-15002");
  // Name went to its column although the upsert writes it in another place.
  EXPECT_EQ(QueryText(raw_, "SELECT Name || '|' || LapModeLocation" + row), "Club ranking|Finish");
}

TEST_F(TeamScoresTest, NewIDThenUpdateOfTheSameRow) {
  model::TeamScore t = FullTeamScore();
  const int64_t id = Store(t);
  ASSERT_GT(id, 0);
  t.ID = id;
  t.Name = "renamed";
  t.UseTies = false;
  EXPECT_EQ(Store(t), id);
  const auto list = Load();
  ASSERT_EQ(list.size(), 1u);
  ExpectSameTeamScore(*list[0], t);
}

// Any non-zero number reads as true, whatever program wrote it.
TEST_F(TeamScoresTest, BooleanColumnsReadAnyNonZeroAsTrue) {
  MustExec(raw_, "INSERT INTO teamScores (ID, SortDesc1, UseTies, RealTime) VALUES (1, 2, -1, 0)");
  const auto list = Load();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[0]->SortDesc1);
  EXPECT_TRUE(list[0]->UseTies);
  EXPECT_FALSE(list[0]->RealTime);
}

TEST_F(TeamScoresTest, DeleteAndFailures) {
  model::TeamScore t = FullTeamScore();
  t.ID = 3;
  Store(t);
  t.ID = 4;
  Store(t);
  EXPECT_EQ(store_.TeamScoreDelete(3), nullptr);
  EXPECT_EQ(store_.TeamScoreDelete(3), nullptr);  // no such row: no failure
  EXPECT_EQ(QueryInt(raw_, "SELECT count(*) FROM teamScores"), 1);

  MustExec(raw_,
           "CREATE TRIGGER refuse BEFORE DELETE ON teamScores BEGIN SELECT RAISE(ABORT, "
           "'refused'); END; CREATE TRIGGER refuseInsert BEFORE INSERT ON teamScores BEGIN "
           "SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_EQ(errors::Text(store_.TeamScoreDelete(4)),
            "could not delete team score ID[4] <nil>: refused");
  auto [id, err] = store_.TeamScoreCreateOrUpdate(FullTeamScore());
  EXPECT_EQ(id, 0);
  EXPECT_EQ(errors::Text(err), "update failed: <nil>: refused");

  MustExec(raw_, "DROP TRIGGER refuseInsert");
  MustExec(raw_, "INSERT INTO teamScores (ID, MinTotal) VALUES (7, 'many')");
  auto [list, loadErr] = store_.TeamScoresLoad();
  EXPECT_TRUE(list.empty());
  EXPECT_THAT(errors::Text(loadErr), ::testing::HasSubstr("MinTotal"));
}

}  // namespace
}  // namespace omnix::sqlite
