// The records of map data: for every contest with a course track, its
// colour, its splits with their distance from the start and the position of
// their timing point, and one row per participant with the times of day at
// which the participant passed, or is predicted to pass, each split.
//
// JSON forms (clients read the keys by name):
//   MapData          {"<contest ID>": MapContest, ...}; {} without contests
//   MapContest       {"Color": text (left out when empty), "Splits": [...]
//                    or null without splits, "Participants": {...}}
//   MapParticipants  {"Columns": [texts], "Data": {"<participant ID>": row}}
//   MapContestSplit  {"Name", "Distance", "Position" (left out when empty),
//                    "Internal" (left out when false)}
//   row              [[times of day in whole seconds], "110", label, tooltip]
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "lib/json/codec.h"
#include "lib/log/errors/errors.h"
#include "model/decimal/decimal.h"

namespace omnix::data {

// One split of a contest's course.
struct MapContestSplit {
  std::string Name;       // the split's label, else its name
  int64_t Distance = 0;   // from the start, in metres
  std::string Position;   // position of the split's timing point; may be empty
  bool Internal = false;  // an internal split
  int64_t ID = 0;         // the split's ID; not written
  int64_t OrderPos = 0;   // the split's place in the contest; not written
  static constexpr auto JsonFields() {
    return std::tuple{json::Field("Name", &MapContestSplit::Name),
                      json::Field("Distance", &MapContestSplit::Distance),
                      json::Field("Position", &MapContestSplit::Position, json::OmitEmpty),
                      json::Field("Internal", &MapContestSplit::Internal, json::OmitEmpty)};
  }
};

// One participant's row.
struct MapRow {
  std::vector<int64_t> SplitsTime;     // per split: time of day in whole seconds (up)
  std::string SplitsExists;            // per split "1" or "0", joined
  std::optional<std::string> Label;    // with a label formula only
  std::optional<std::string> Tooltip;  // with a tooltip formula only
  errors::Error AppendMarshalJSON(std::string& out) const;
};

// Participant ID to row; written as an object, {} when empty.
struct MapRows {
  std::map<int64_t, MapRow> rows;  // by participant ID
  errors::Error AppendMarshalJSON(std::string& out) const;
  // Reads the object form back (clients of the map, tests).
  errors::Error UnmarshalJSON(std::string_view raw);
};

struct MapParticipants {
  std::vector<std::string> Columns;  // names of the row entries
  MapRows Data;                      // the rows
  static constexpr auto JsonFields() {
    return std::tuple{json::Field("Columns", &MapParticipants::Columns),
                      json::Field("Data", &MapParticipants::Data)};
  }
};

struct MapContest {
  std::string Color;                    // the contest's colour
  std::vector<MapContestSplit> Splits;  // splits other than legs, in split order
  MapParticipants Participants;         // the participants' rows
  static constexpr auto JsonFields() {
    return std::tuple{json::Field("Color", &MapContest::Color, json::OmitEmpty),
                      json::Field("Splits", &MapContest::Splits),
                      json::Field("Participants", &MapContest::Participants)};
  }
};

// Contest ID to its map; written as an object, {} when empty.
struct MapData {
  std::map<int64_t, MapContest> contests;  // by contest ID
  errors::Error AppendMarshalJSON(std::string& out) const;
};

// A distance in whole metres: "km" (any case) times 1,000, "miles" times
// 1,609.344, any other unit as metres; halves round away from zero.
int64_t DistanceInMeters(decimal::Decimal distance, std::string_view unit);

}  // namespace omnix::data
