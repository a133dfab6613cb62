// The splits table of the event file (split definitions per contest): its
// row record, the two conversions and the description of its columns. The
// operations are in splits_queries.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/records/definitions.h"
#include "omnixserver/pkg/database/sqlite/accessor.h"

namespace omnix::sqlite {

// One row of splits: Split field by field under the column names, the
// decimals as their raw integers (value x 10000). PaceMin and PaceMax hold
// TimeMin and TimeMax; Type holds the column SplitType.
struct splitSQL {
  int64_t ID = 0;            // split number
  int64_t Contest = 0;       // contest ID (no foreign key)
  std::string Name;          // name
  std::string TimingPoint;   // timing point's name
  std::string Backup;        // backup timing point's name
  int64_t BackupOffset = 0;  // offset of the backup, raw decimal seconds
  int64_t TypeOfSport = 0;   // kind of sport of the leg
  int64_t Distance = 0;      // distance, raw decimal in DistanceUnit
  std::string DistanceUnit;  // unit of the distance
  int64_t DistanceFrom = 0;  // reference of the distance
  int64_t PaceMin = 0;       // TimeMin, raw decimal seconds
  int64_t PaceMax = 0;       // TimeMax, raw decimal seconds
  std::string Color;         // colour
  int64_t OrderPos = 0;      // position, the only sort key of the load
  int64_t Type = 0;          // column SplitType
  int64_t SectorFrom = 0;    // start of the sector
  int64_t SectorTo = 0;      // end of the sector
  std::string SpeedOrPace;   // speed or pace display
  int64_t TimeMode = 0;      // how the time is shown
  std::string Label;         // label
  int64_t SectorFrom2 = 0;   // start of a second sector
  int64_t SectorTo2 = 0;     // end of the second sector

  // A new Split from the row.
  model::Split model() const;
};

// The row of a split.
splitSQL newSplitSQL(const model::Split& s);

// The columns in load order; the upsert writes all but ID in this order.
inline constexpr std::array<Column<splitSQL>, 22> kSplitColumns = {{
    {"ID", &splitSQL::ID},
    {"Contest", &splitSQL::Contest},
    {"Name", &splitSQL::Name},
    {"TimingPoint", &splitSQL::TimingPoint},
    {"Backup", &splitSQL::Backup},
    {"BackupOffset", &splitSQL::BackupOffset},
    {"TypeOfSport", &splitSQL::TypeOfSport},
    {"Distance", &splitSQL::Distance},
    {"DistanceUnit", &splitSQL::DistanceUnit},
    {"DistanceFrom", &splitSQL::DistanceFrom},
    {"PaceMin", &splitSQL::PaceMin},
    {"PaceMax", &splitSQL::PaceMax},
    {"Color", &splitSQL::Color},
    {"OrderPos", &splitSQL::OrderPos},
    {"SplitType", &splitSQL::Type},
    {"SectorFrom", &splitSQL::SectorFrom},
    {"SectorTo", &splitSQL::SectorTo},
    {"SpeedOrPace", &splitSQL::SpeedOrPace},
    {"TimeMode", &splitSQL::TimeMode},
    {"Label", &splitSQL::Label},
    {"SectorFrom2", &splitSQL::SectorFrom2},
    {"SectorTo2", &splitSQL::SectorTo2},
}};

// OrderPos alone orders the load: splits of equal position come as the file
// gives them, not by ID or contest.
inline constexpr Table<splitSQL> kSplitsTable{"splits", kSplitColumns, {}, "", "OrderPos"};

}  // namespace omnix::sqlite
