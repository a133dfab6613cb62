// The answers of the split statistics: read rates per split, and the
// earliest and latest split times with their paces or speeds, per contest.
// The command layer serialises them with json::Marshal (keys in member
// order); a contest whose calculator has no splits lists "Splits":[], and a
// statistic over no participant is the empty list, JSON null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "lib/json/codec.h"
#include "model/decimal/decimal.h"
#include "omnixserver/pkg/events/engine/times/time_record.h"

namespace omnix::splits {

// Read rates of one split.
struct ReadRateSplit {
  std::string Name;        // the split's name
  std::string Label;       // its label, or the name when empty
  bool HasBackup = false;  // it names a backup timing point
  int64_t Starters = 0;    // participants expected here
  int64_t Main = 0;        // with a detection at the main timing point
  int64_t Backup = 0;      // with a detection at the backup timing point
  int64_t Combined = 0;    // with a detection at either
  int64_t Manual = 0;      // with a manual entry and no detection
  int64_t Total = 0;       // Combined + Manual

  static constexpr auto JsonFields() {
    using T = ReadRateSplit;
    return std::tuple{
        json::Field("Name", &T::Name),           json::Field("Label", &T::Label),
        json::Field("HasBackup", &T::HasBackup), json::Field("Starters", &T::Starters),
        json::Field("Main", &T::Main),           json::Field("Backup", &T::Backup),
        json::Field("Combined", &T::Combined),   json::Field("Manual", &T::Manual),
        json::Field("Total", &T::Total)};
  }
};

struct ReadRateContest {
  int64_t ID = 0;                                    // contest ID
  std::string Name;                                  // contest name
  std::optional<std::vector<ReadRateSplit>> Splits;  // one per split; [] when none

  static constexpr auto JsonFields() {
    using T = ReadRateContest;
    return std::tuple{json::Field("ID", &T::ID), json::Field("Name", &T::Name),
                      json::Field("Splits", &T::Splits)};
  }
};

// A time as the statistics answer it.
struct StatTime {
  decimal::Decimal DecimalTime;  // exact time
  decimal::Decimal RoundedTime;  // rounded time
  std::string TimeText;          // formatted text
  std::string InfoText;          // info text

  static StatTime From(const times::Time& t) {
    return {t.DecimalTime, t.RoundedTime, t.TimeText, t.InfoText};
  }
  static constexpr auto JsonFields() {
    using T = StatTime;
    return std::tuple{json::Field("DecimalTime", &T::DecimalTime),
                      json::Field("RoundedTime", &T::RoundedTime),
                      json::Field("TimeText", &T::TimeText), json::Field("InfoText", &T::InfoText)};
  }
};

// The starting points of the search: the no-time value and the zero time.
StatTime NoTimeStat();
StatTime ZeroTimeStat();

struct MinMax {
  StatTime MinTime;     // the earliest time
  StatTime MaxTime;     // the latest time
  std::string MinPace;  // pace or speed of MinTime
  std::string MaxPace;  // pace or speed of MaxTime

  static constexpr auto JsonFields() {
    using T = MinMax;
    return std::tuple{json::Field("MinTime", &T::MinTime), json::Field("MaxTime", &T::MaxTime),
                      json::Field("MinPace", &T::MinPace), json::Field("MaxPace", &T::MaxPace)};
  }
};

struct MinMaxSplit {
  std::string Name;                 // the split's name
  std::string Label;                // label, or the name when empty
  int64_t PaceSpeedUnit = 0;        // unit code
  decimal::Decimal Distance;        // metres from the start
  decimal::Decimal SectorDistance;  // metres from the previous non-internal split
  bool IsStart = false;             // a start split
  bool IsPreStart = false;          // a start check
  int64_t Total = 0;                // participants with a detection or manual entry
  MinMax TOD;                       // times of day
  MinMax Gun;                       // gun times
  MinMax Chip;                      // chip times
  MinMax Sector;                    // sector times

  static constexpr auto JsonFields() {
    using T = MinMaxSplit;
    return std::tuple{json::Field("Name", &T::Name),
                      json::Field("Label", &T::Label),
                      json::Field("PaceSpeedUnit", &T::PaceSpeedUnit),
                      json::Field("Distance", &T::Distance),
                      json::Field("SectorDistance", &T::SectorDistance),
                      json::Field("IsStart", &T::IsStart),
                      json::Field("IsPreStart", &T::IsPreStart),
                      json::Field("Total", &T::Total),
                      json::Field("TOD", &T::TOD),
                      json::Field("Gun", &T::Gun),
                      json::Field("Chip", &T::Chip),
                      json::Field("Sector", &T::Sector)};
  }
};

struct MinMaxContest {
  int64_t ID = 0;                                  // contest ID
  std::string Name;                                // contest name
  std::optional<std::vector<MinMaxSplit>> Splits;  // one per split; [] when none

  static constexpr auto JsonFields() {
    using T = MinMaxContest;
    return std::tuple{json::Field("ID", &T::ID), json::Field("Name", &T::Name),
                      json::Field("Splits", &T::Splits)};
  }
};

// The pace or speed text of a distance (metres) covered in a time (seconds)
// in a unit (1 min/km, 2 min/mile, 3 min/100m, 4 km/h, 5 mph, 6 m/s); empty
// for another unit, a distance or time of 0 or less, or no time.
std::string FormatSpeedOrPace(int64_t unit, decimal::Decimal distance, decimal::Decimal time);

}  // namespace omnix::splits
