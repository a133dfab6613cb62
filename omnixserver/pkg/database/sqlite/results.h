// The results table of the event file (the result definitions: name,
// formula, time format, rounding, location and group): its row record, the
// two conversions and the description of its columns. The operations are in
// results_queries.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/records/definitions.h"
#include "omnixserver/pkg/database/sqlite/accessor.h"

namespace omnix::sqlite {

// One row of results: Result field by field; the column GroupName holds Group.
struct resultSQL {
  int64_t ID = 0;            // result ID; 0 asks for a new one, negatives are stored as given
  std::string Name;          // name
  std::string Formula;       // formula that yields the result's time
  std::string TimeFormat;    // format of its times
  int64_t TimeRounding = 0;  // rounding code
  std::string Location;      // location
  std::string GroupName;     // Result.Group

  // A new Result from the row.
  model::Result model() const;
};

// The row of a result.
resultSQL newResultSQL(const model::Result& r);

// The columns in load order; the upsert writes all but ID in this order, and
// a change of ID writes all of them.
inline constexpr std::array<Column<resultSQL>, 7> kResultColumns = {{
    {"ID", &resultSQL::ID},
    {"Name", &resultSQL::Name},
    {"Formula", &resultSQL::Formula},
    {"TimeFormat", &resultSQL::TimeFormat},
    {"TimeRounding", &resultSQL::TimeRounding},
    {"Location", &resultSQL::Location},
    {"GroupName", &resultSQL::GroupName},
}};

inline constexpr Table<resultSQL> kResultsTable{"results", kResultColumns, {}, "", "ID"};

}  // namespace omnix::sqlite
