// The agegroups table of the event file: its row record, the two conversions
// and the description of its columns. The operations are in
// agegroups_queries.cpp.
//
// An age group names its contest by number only: the table has no foreign
// key to contests, so a contest's deletion or change of ID leaves the number
// as it is, and AgeGroupChangeContestID moves the groups of a contest.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/date/time.h"
#include "model/records/definitions.h"
#include "omnixserver/pkg/database/sqlite/accessor.h"

namespace omnix::sqlite {

// One row of agegroups in storage form. NameShort holds the column
// ShortName; every other field bears its column's name.
struct ageGroupSQL {
  int64_t ID = 0;         // age group number
  std::string Name;       // name
  std::string NameShort;  // column ShortName: short name
  std::string Sex;        // sex letter
  date::Time DoBFrom;     // DateStart: 00:00 UTC of the day, or the zero instant
  date::Time DoBTo;       // DateEnd: 00:00 UTC of the day, or the zero instant
  int64_t AgeFrom = 0;    // lowest age, years
  int64_t AgeTo = 0;      // highest age, years
  int64_t Contest = 0;    // contest number, not checked against contests
  int64_t OrderPos = 0;   // position in lists
  int64_t AGSet = 0;      // the age-group set the group belongs to

  // A new AgeGroup from the row; both dates are defined.
  model::AgeGroup model() const;
};

// The row of an age group.
ageGroupSQL newAgeGroupSQL(const model::AgeGroup& a);

// The columns in load order; the upsert writes all but ID in this order.
inline constexpr std::array<Column<ageGroupSQL>, 11> kAgeGroupColumns = {{
    {"ID", &ageGroupSQL::ID},
    {"Name", &ageGroupSQL::Name},
    {"ShortName", &ageGroupSQL::NameShort},
    {"Sex", &ageGroupSQL::Sex},
    {"DoBFrom", &ageGroupSQL::DoBFrom},
    {"DoBTo", &ageGroupSQL::DoBTo},
    {"Contest", &ageGroupSQL::Contest},
    {"OrderPos", &ageGroupSQL::OrderPos},
    {"AgeFrom", &ageGroupSQL::AgeFrom},
    {"AgeTo", &ageGroupSQL::AgeTo},
    {"AGSet", &ageGroupSQL::AGSet},
}};

// Every age group, in ascending ID order.
inline constexpr Table<ageGroupSQL> kAgeGroupsTable{"agegroups", kAgeGroupColumns, {}, "", "ID"};

}  // namespace omnix::sqlite
