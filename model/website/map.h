// The records of the map view of an event website: per contest its colour,
// its splits along the course and the participants' rows. The event server
// fills them; the browser draws the map.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "model/variant/variant_codec.h"

namespace omnix::website {

// A split of a contest on the map.
struct MapContestSplit {
  std::string Name;       // split name
  int64_t Distance = 0;   // distance from the start
  std::string Position;   // geographic position; left out when empty
  bool Internal = false;  // an internal split; left out when not
  int64_t ID = 0;         // split number; never in JSON
  int64_t OrderPos = 0;   // orders the splits; never in JSON

  // ID and OrderPos are for the server's own use and are not listed.
  static constexpr auto JsonFields() {
    using T = MapContestSplit;
    return std::tuple{json::Field("Name", &T::Name), json::Field("Distance", &T::Distance),
                      json::Field("Position", &T::Position, json::OmitEmpty),
                      json::Field("Internal", &T::Internal, json::OmitEmpty)};
  }
};

// The participants' rows of a contest: per participant (keyed by an integer,
// written as a decimal key) one list of values in column order, each any JSON
// value.
struct MapParticipants {
  std::vector<std::string> Columns;                    // the column names
  std::map<int64_t, std::vector<json::RawJSON>> Data;  // rows by participant key

  static constexpr auto JsonFields() {
    using T = MapParticipants;
    return std::tuple{json::Field("Columns", &T::Columns), json::Field("Data", &T::Data)};
  }
};

// One contest on the map.
struct MapContest {
  std::string Color;                    // colour of the course; left out when empty
  std::vector<MapContestSplit> Splits;  // the splits
  MapParticipants Participants;         // the participants' rows

  static constexpr auto JsonFields() {
    using T = MapContest;
    return std::tuple{json::Field("Color", &T::Color, json::OmitEmpty),
                      json::Field("Splits", &T::Splits),
                      json::Field("Participants", &T::Participants)};
  }
};

// The map view: contest ID (written as a decimal key) to its contest.
using MapData = std::map<int64_t, MapContest>;

}  // namespace omnix::website
