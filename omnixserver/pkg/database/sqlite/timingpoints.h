// The timingpoints table of the event file: the event's timing points, keyed
// by their name. Its row record, the two conversions and the description of
// its columns; the operations are in timingpoints_queries.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/records/definitions.h"
#include "omnixserver/pkg/database/sqlite/accessor.h"

namespace omnix::sqlite {

// One row of timingpoints in storage form; the fields lie in column order.
struct timingPointSQL {
  std::string Name;            // the key
  int64_t Type = 0;            // kind of timing point
  int64_t DDT = 0;             // double-detection time, whole seconds
  int64_t IgnoreIfTimeIn = 0;  // result ID whose time makes a detection ignored
  int64_t IgnoreBefore = 0;    // detections before are ignored, raw decimal seconds
  int64_t IgnoreAfter = 0;     // detections after are ignored, raw decimal seconds
  std::string Position;        // geographic position
  int64_t OrderPos = 0;        // position in lists
  int64_t SubtractT0 = 0;      // 0 event setting, 1 subtract the participant's T0
  int64_t IgnorePS = 0;        // 0 event setting, 1 ignore detections before the start
  std::string Color;           // colour

  model::TimingPoint model() const;
};

// The row of a timing point.
timingPointSQL newTimingPointSQL(const model::TimingPoint& tp);

// The columns in load order, which is also the order of the insert and of
// the SET list of a rename.
inline constexpr std::array<Column<timingPointSQL>, 11> kTimingPointColumns = {{
    {"Name", &timingPointSQL::Name},
    {"Type", &timingPointSQL::Type},
    {"DDT", &timingPointSQL::DDT},
    {"IgnoreIfTimeIn", &timingPointSQL::IgnoreIfTimeIn},
    {"IgnoreBefore", &timingPointSQL::IgnoreBefore},
    {"IgnoreAfter", &timingPointSQL::IgnoreAfter},
    {"Position", &timingPointSQL::Position},
    {"OrderPos", &timingPointSQL::OrderPos},
    {"SubtractT0", &timingPointSQL::SubtractT0},
    {"IgnorePS", &timingPointSQL::IgnorePS},
    {"Color", &timingPointSQL::Color},
}};

// Every timing point, by position in lists.
inline constexpr Table<timingPointSQL> kTimingPointsTable{
    "timingpoints", kTimingPointColumns, {}, "", "OrderPos"};

}  // namespace omnix::sqlite
