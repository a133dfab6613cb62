// The contests table of the event file: its row record, the two conversions
// and the description of its columns. The operations are in
// contests_queries.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/date/time.h"
#include "model/records/definitions.h"
#include "omnixserver/pkg/database/sqlite/accessor.h"

namespace omnix::sqlite {

// One row of contests in storage form; the fields lie in the order in which
// the load reads the columns. Each field bears its column's name, except
// StartTime, which holds the column Start.
struct contestSQL {
  int64_t ID = 0;                // contest number
  std::string Name;              // name
  std::string NameShort;         // short name
  std::string Color;             // colour, independent of Attributes
  std::string Sex;               // admitted sexes
  std::string TimeFormat;        // format of the contest's times
  std::string Sort1;             // first sort field
  bool SortDesc1 = false;        // first sort field descending
  std::string Sort2;             // second sort field
  bool SortDesc2 = false;        // second sort field descending
  std::string Sort3;             // third sort field
  bool SortDesc3 = false;        // third sort field descending
  std::string Sort4;             // fourth sort field
  bool SortDesc4 = false;        // fourth sort field descending
  bool Inactive = false;         // contest switched off
  date::Time DoBFrom;            // AgeStart: 00:00 UTC of the day, or the zero instant
  date::Time DoBTo;              // AgeEnd: 00:00 UTC of the day, or the zero instant
  double OrderPos = 0;           // position in lists of contests
  int64_t StartTime = 0;         // column Start: start time, raw decimal seconds
  int64_t TimeDifference = 0;    // time offset, raw decimal seconds
  int64_t FinishTimeLimit = 0;   // finish time limit, raw decimal seconds
  int64_t Length = 0;            // distance, raw decimal in LengthUnit
  std::string LengthUnit;        // unit of the distance
  int64_t MinLapTime = 0;        // minimum lap time, raw decimal seconds
  int64_t TimeRounding = 0;      // rounding code
  int64_t StartTransponder = 0;  // start detection by transponder
  int64_t StartResult = 0;       // result ID holding the start time
  int64_t FinishResult = 0;      // result ID holding the finish time
  int64_t Day = 0;               // day of the event
  int64_t Laps = 0;              // number of laps
  int64_t MinResultID = 0;       // first result ID for detections
  int64_t TimingMode = 0;        // timing mode
  std::string TimingModeFilter;  // filter formula of the timing mode
  // The contest's attribute object as the record carries it (JSON text); the
  // store neither reads nor checks it.
  std::string Attributes;

  // A new Contest from the row; both dates are defined.
  model::Contest model() const;
};

// The row of a contest.
contestSQL newContestSQL(const model::Contest& c);

// The columns in load order; the upsert writes all but ID in this order.
inline constexpr std::array<Column<contestSQL>, 34> kContestColumns = {{
    {"ID", &contestSQL::ID},
    {"Name", &contestSQL::Name},
    {"NameShort", &contestSQL::NameShort},
    {"Color", &contestSQL::Color},
    {"Sex", &contestSQL::Sex},
    {"TimeFormat", &contestSQL::TimeFormat},
    {"Sort1", &contestSQL::Sort1},
    {"SortDesc1", &contestSQL::SortDesc1},
    {"Sort2", &contestSQL::Sort2},
    {"SortDesc2", &contestSQL::SortDesc2},
    {"Sort3", &contestSQL::Sort3},
    {"SortDesc3", &contestSQL::SortDesc3},
    {"Sort4", &contestSQL::Sort4},
    {"SortDesc4", &contestSQL::SortDesc4},
    {"Inactive", &contestSQL::Inactive},
    {"DoBFrom", &contestSQL::DoBFrom},
    {"DoBTo", &contestSQL::DoBTo},
    {"OrderPos", &contestSQL::OrderPos},
    {"Start", &contestSQL::StartTime},
    {"TimeDifference", &contestSQL::TimeDifference},
    {"FinishTimeLimit", &contestSQL::FinishTimeLimit},
    {"Length", &contestSQL::Length},
    {"LengthUnit", &contestSQL::LengthUnit},
    {"MinLapTime", &contestSQL::MinLapTime},
    {"TimeRounding", &contestSQL::TimeRounding},
    {"StartTransponder", &contestSQL::StartTransponder},
    {"StartResult", &contestSQL::StartResult},
    {"FinishResult", &contestSQL::FinishResult},
    {"Day", &contestSQL::Day},
    {"Laps", &contestSQL::Laps},
    {"MinResultID", &contestSQL::MinResultID},
    {"TimingMode", &contestSQL::TimingMode},
    {"TimingModeFilter", &contestSQL::TimingModeFilter},
    {"Attributes", &contestSQL::Attributes},
}};

// Rows with an ID of 0 or below are never loaded; no order is asked for.
inline constexpr Table<contestSQL> kContestsTable{"contests", kContestColumns, {}, "ID > ?", ""};

}  // namespace omnix::sqlite
