// The overwriteValues table of the event file (values of a result set by
// hand for one participant): its row record, the two conversions and the
// description of its columns. The operations are in overwrites_queries.cpp.
#pragma once

#include <array>
#include <cstdint>

#include "model/records/definitions.h"
#include "omnixserver/pkg/database/sqlite/accessor.h"

namespace omnix::sqlite {

// One row of overwriteValues: Overwrite field by field.
struct overwriteSQL {
  int64_t ID = 0;        // record ID
  int64_t PID = 0;       // the participant's record ID
  int64_t ResultID = 0;  // the result whose value is replaced (not a foreign key)
  int64_t Value = 0;     // the value, raw decimal (value x 10000)

  // A new Overwrite from the row.
  model::Overwrite model() const;
};

// The row of an overwrite value.
overwriteSQL newOverwriteSQL(const model::Overwrite& o);

// The columns in load order; the upsert writes all but ID in this order.
inline constexpr std::array<Column<overwriteSQL>, 4> kOverwriteColumns = {{
    {"ID", &overwriteSQL::ID},
    {"PID", &overwriteSQL::PID},
    {"ResultID", &overwriteSQL::ResultID},
    {"Value", &overwriteSQL::Value},
}};

inline constexpr Table<overwriteSQL> kOverwritesTable{
    "overwriteValues", kOverwriteColumns, {}, "", "ID"};

}  // namespace omnix::sqlite
