#include "omnixserver/pkg/database/sqlite/teamscores.h"

namespace omnix::sqlite {

teamScoreSQL newTeamScoreSQL(const model::TeamScore& t) {
  teamScoreSQL r;
  r.ID = t.ID;
  r.Name = t.Name;
  r.ResultID1 = t.ResultID1;
  r.SortDesc1 = t.SortDesc1;
  r.ResultMode1 = t.ResultMode1;
  r.ResultID2 = t.ResultID2;
  r.SortDesc2 = t.SortDesc2;
  r.ResultMode2 = t.ResultMode2;
  r.ResultID3 = t.ResultID3;
  r.SortDesc3 = t.SortDesc3;
  r.ResultMode3 = t.ResultMode3;
  r.ResultID4 = t.ResultID4;
  r.ResultMode4 = t.ResultMode4;
  r.MinTotal = t.MinTotal;
  r.MaxTotal = t.MaxTotal;
  r.MinFemale = t.MinFemale;
  r.MaxFemale = t.MaxFemale;
  r.MaxTeams = t.MaxTeams;
  r.Filter = t.Filter;
  r.RealTime = t.RealTime;
  r.TimeFormat = t.TimeFormat;
  r.LapTimes = t.LapTimes;
  r.LapTimesLemans = t.LapTimesLemans;
  r.LapTimesZeroStart = t.LapTimesZeroStart;
  r.LapModeLocation = t.LapModeLocation;
  r.TeamSort = t.TeamSort;
  r.Assigning1 = t.Assigning1;
  r.Grouping1 = t.Grouping1;
  r.Assigning2 = t.Assigning2;
  r.Grouping2 = t.Grouping2;
  r.Assigning3 = t.Assigning3;
  r.Grouping3 = t.Grouping3;
  r.Assigning4 = t.Assigning4;
  r.Grouping4 = t.Grouping4;
  r.UseTies = t.UseTies;
  r.LapTimesSubtractT0 = t.LapTimesSubtractT0;
  r.LapTimesPenaltyTimeResult = t.LapTimesPenaltyTimeResult;
  r.LapTimesPenaltyLapsResult = t.LapTimesPenaltyLapsResult;
  r.LapTimesCountLemansAsLap = t.LapTimesCountLemansAsLap;
  r.LapTimesMinLapTime = t.LapTimesMinLapTime.raw;
  r.LapTimesIgnoreBefore = t.LapTimesIgnoreBefore.raw;
  r.LapTimesIgnoreAfter = t.LapTimesIgnoreAfter.raw;
  return r;
}

model::TeamScore teamScoreSQL::model() const {
  model::TeamScore t;
  t.ID = ID;
  t.Name = Name;
  t.ResultID1 = ResultID1;
  t.SortDesc1 = SortDesc1;
  t.ResultMode1 = ResultMode1;
  t.ResultID2 = ResultID2;
  t.SortDesc2 = SortDesc2;
  t.ResultMode2 = ResultMode2;
  t.ResultID3 = ResultID3;
  t.SortDesc3 = SortDesc3;
  t.ResultMode3 = ResultMode3;
  t.ResultID4 = ResultID4;
  t.ResultMode4 = ResultMode4;
  t.MinTotal = MinTotal;
  t.MaxTotal = MaxTotal;
  t.MinFemale = MinFemale;
  t.MaxFemale = MaxFemale;
  t.MaxTeams = MaxTeams;
  t.Filter = Filter;
  t.RealTime = RealTime;
  t.TimeFormat = TimeFormat;
  t.LapTimes = LapTimes;
  t.LapTimesLemans = LapTimesLemans;
  t.LapTimesZeroStart = LapTimesZeroStart;
  t.LapModeLocation = LapModeLocation;
  t.TeamSort = TeamSort;
  t.Assigning1 = Assigning1;
  t.Grouping1 = Grouping1;
  t.Assigning2 = Assigning2;
  t.Grouping2 = Grouping2;
  t.Assigning3 = Assigning3;
  t.Grouping3 = Grouping3;
  t.Assigning4 = Assigning4;
  t.Grouping4 = Grouping4;
  t.UseTies = UseTies;
  t.LapTimesSubtractT0 = LapTimesSubtractT0;
  t.LapTimesPenaltyTimeResult = LapTimesPenaltyTimeResult;
  t.LapTimesPenaltyLapsResult = LapTimesPenaltyLapsResult;
  t.LapTimesCountLemansAsLap = LapTimesCountLemansAsLap;
  t.LapTimesMinLapTime = decimal::Decimal(LapTimesMinLapTime);
  t.LapTimesIgnoreBefore = decimal::Decimal(LapTimesIgnoreBefore);
  t.LapTimesIgnoreAfter = decimal::Decimal(LapTimesIgnoreAfter);
  return t;
}

}  // namespace omnix::sqlite
