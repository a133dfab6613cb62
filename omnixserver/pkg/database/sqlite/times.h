// The times table of the event file: one stored time per participant and
// result. Its row record, the two conversions and the description of its
// columns; the operations are in times_queries.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/records/times.h"
#include "omnixserver/pkg/database/sqlite/accessor.h"

namespace omnix::sqlite {

// One row of times in storage form; the fields lie in column order. The
// table is keyed by (PID, ResultID) and has no ID of its own.
struct timeSQL {
  int64_t PID = 0;       // the participant's record ID, not the in-memory number
  int64_t ResultID = 0;  // the result the time belongs to
  int64_t Decimal = 0;   // column DecimalTime: the time, raw decimal seconds
  std::string InfoText;  // information text

  // A new Time; TimeText is not stored and stays empty.
  model::Time model() const;
};

// The row of a time; its TimeText is not kept.
timeSQL newTimeSQL(const model::Time& t);

// The columns in load order, which is also the order of the insert.
inline constexpr std::array<Column<timeSQL>, 4> kTimeColumns = {{
    {"PID", &timeSQL::PID},
    {"ResultID", &timeSQL::ResultID},
    {"DecimalTime", &timeSQL::Decimal},
    {"InfoText", &timeSQL::InfoText},
}};

// Every time, by participant and then by result.
inline constexpr Table<timeSQL> kTimesTable{"times", kTimeColumns, {}, "", "PID, ResultID"};

}  // namespace omnix::sqlite
