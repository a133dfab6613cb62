// The teamScores table of the event file: one row per team score
// definition. Its row record, the two conversions and the description of its
// columns; the operations are in teamscores_queries.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/records/definitions.h"
#include "omnixserver/pkg/database/sqlite/accessor.h"

namespace omnix::sqlite {

// One row of teamScores in storage form; the fields lie in the order in
// which the load reads the columns. The fourth result has no sort direction.
struct teamScoreSQL {
  int64_t ID = 0;                         // team score number
  std::string Name;                       // name
  int64_t ResultID1 = 0;                  // first result that makes the team times
  bool SortDesc1 = false;                 // the first result sorts descending
  int64_t ResultMode1 = 0;                // mode of the first result
  int64_t ResultID2 = 0;                  // second result
  bool SortDesc2 = false;                 // the second result sorts descending
  int64_t ResultMode2 = 0;                // mode of the second result
  int64_t ResultID3 = 0;                  // third result
  bool SortDesc3 = false;                 // the third result sorts descending
  int64_t ResultMode3 = 0;                // mode of the third result
  int64_t ResultID4 = 0;                  // fourth result
  int64_t ResultMode4 = 0;                // mode of the fourth result
  int64_t MinTotal = 0;                   // least members of a team
  int64_t MaxTotal = 0;                   // most members of a team
  int64_t MinFemale = 0;                  // least women of a team
  int64_t MaxFemale = 0;                  // most women of a team
  int64_t MaxTeams = 0;                   // most teams
  std::string Filter;                     // formula that selects participants
  bool RealTime = false;                  // real time instead of gun time
  std::string TimeFormat;                 // format of the team times
  int64_t LapTimes = 0;                   // lap time mode
  bool LapTimesLemans = false;            // Le Mans start
  bool LapTimesZeroStart = false;         // laps counted from zero
  std::string LapModeLocation;            // location of the lap detections
  std::string TeamSort;                   // sort of the teams
  std::string Assigning1;                 // formula that assigns participants to teams
  std::string Grouping1;                  // formula that groups the teams
  std::string Assigning2;                 // second assigning formula
  std::string Grouping2;                  // second grouping formula
  std::string Assigning3;                 // third assigning formula
  std::string Grouping3;                  // third grouping formula
  std::string Assigning4;                 // fourth assigning formula
  std::string Grouping4;                  // fourth grouping formula
  bool UseTies = false;                   // equal values share a rank
  bool LapTimesSubtractT0 = false;        // lap times less the participant's T0
  int64_t LapTimesPenaltyTimeResult = 0;  // result ID of penalty times
  int64_t LapTimesPenaltyLapsResult = 0;  // result ID of penalty laps
  bool LapTimesCountLemansAsLap = false;  // the Le Mans run counts as a lap
  int64_t LapTimesMinLapTime = 0;         // minimum lap time, raw decimal seconds
  int64_t LapTimesIgnoreBefore = 0;       // laps before are ignored, raw decimal seconds
  int64_t LapTimesIgnoreAfter = 0;        // laps after are ignored, raw decimal seconds

  model::TeamScore model() const;
};

// The row of a team score.
teamScoreSQL newTeamScoreSQL(const model::TeamScore& t);

// The columns in load order.
inline constexpr std::array<Column<teamScoreSQL>, 42> kTeamScoreColumns = {{
    {"ID", &teamScoreSQL::ID},
    {"Name", &teamScoreSQL::Name},
    {"ResultID1", &teamScoreSQL::ResultID1},
    {"SortDesc1", &teamScoreSQL::SortDesc1},
    {"ResultMode1", &teamScoreSQL::ResultMode1},
    {"ResultID2", &teamScoreSQL::ResultID2},
    {"SortDesc2", &teamScoreSQL::SortDesc2},
    {"ResultMode2", &teamScoreSQL::ResultMode2},
    {"ResultID3", &teamScoreSQL::ResultID3},
    {"SortDesc3", &teamScoreSQL::SortDesc3},
    {"ResultMode3", &teamScoreSQL::ResultMode3},
    {"ResultID4", &teamScoreSQL::ResultID4},
    {"ResultMode4", &teamScoreSQL::ResultMode4},
    {"MinTotal", &teamScoreSQL::MinTotal},
    {"MaxTotal", &teamScoreSQL::MaxTotal},
    {"MinFemale", &teamScoreSQL::MinFemale},
    {"MaxFemale", &teamScoreSQL::MaxFemale},
    {"MaxTeams", &teamScoreSQL::MaxTeams},
    {"Filter", &teamScoreSQL::Filter},
    {"RealTime", &teamScoreSQL::RealTime},
    {"TimeFormat", &teamScoreSQL::TimeFormat},
    {"LapTimes", &teamScoreSQL::LapTimes},
    {"LapTimesLemans", &teamScoreSQL::LapTimesLemans},
    {"LapTimesZeroStart", &teamScoreSQL::LapTimesZeroStart},
    {"LapModeLocation", &teamScoreSQL::LapModeLocation},
    {"TeamSort", &teamScoreSQL::TeamSort},
    {"Assigning1", &teamScoreSQL::Assigning1},
    {"Grouping1", &teamScoreSQL::Grouping1},
    {"Assigning2", &teamScoreSQL::Assigning2},
    {"Grouping2", &teamScoreSQL::Grouping2},
    {"Assigning3", &teamScoreSQL::Assigning3},
    {"Grouping3", &teamScoreSQL::Grouping3},
    {"Assigning4", &teamScoreSQL::Assigning4},
    {"Grouping4", &teamScoreSQL::Grouping4},
    {"UseTies", &teamScoreSQL::UseTies},
    {"LapTimesSubtractT0", &teamScoreSQL::LapTimesSubtractT0},
    {"LapTimesPenaltyTimeResult", &teamScoreSQL::LapTimesPenaltyTimeResult},
    {"LapTimesPenaltyLapsResult", &teamScoreSQL::LapTimesPenaltyLapsResult},
    {"LapTimesCountLemansAsLap", &teamScoreSQL::LapTimesCountLemansAsLap},
    {"LapTimesMinLapTime", &teamScoreSQL::LapTimesMinLapTime},
    {"LapTimesIgnoreBefore", &teamScoreSQL::LapTimesIgnoreBefore},
    {"LapTimesIgnoreAfter", &teamScoreSQL::LapTimesIgnoreAfter},
}};

// The upsert's order: the load order without ID and with Name moved behind
// LapTimesZeroStart.
inline constexpr auto kTeamScoreUpsertColumns =
    UpsertWithMovedColumn(kTeamScoreColumns, "Name", "LapTimesZeroStart");

// Every team score, by ID.
inline constexpr Table<teamScoreSQL> kTeamScoresTable{"teamScores", kTeamScoreColumns,
                                                      kTeamScoreUpsertColumns, "", "ID"};

}  // namespace omnix::sqlite
