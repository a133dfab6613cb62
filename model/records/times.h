// Result times of participants, the answers of the times command, and the
// start times of groups (waves).
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "model/decimal/decimal.h"
#include "model/records/codec.h"
#include "model/variant/variant_map.h"

namespace omnix::model {

// One result time of a participant.
struct Time {
  int64_t PID = 0;               // internal participant number
  int64_t Result = 0;            // result ID
  decimal::Decimal DecimalTime;  // the time, seconds
  std::string TimeText;          // the time's text form
  std::string InfoText;          // information text

  static constexpr auto JsonFields() {
    using T = Time;
    return std::tuple{json::Field("PID", &T::PID), json::Field("Result", &T::Result),
                      json::Field("DecimalTime", &T::DecimalTime),
                      json::Field("TimeText", &T::TimeText), json::Field("InfoText", &T::InfoText)};
  }
};

// The answer for one time added by the times command.
struct TimesAddResponseItem {
  int64_t Status = 0;          // the command's status code of the insertion
  decimal::Decimal Time;       // the time, seconds
  int64_t ResultID = 0;        // result the time went into
  std::string ResultName;      // name of that result
  int64_t RawDataID = 0;       // the stored raw-data record
  std::string TimingPoint;     // timing point
  variant::VariantMap Fields;  // requested participant fields

  static constexpr auto JsonFields() {
    using T = TimesAddResponseItem;
    return std::tuple{
        json::Field("Status", &T::Status),       json::Field("Time", &T::Time),
        json::Field("ResultID", &T::ResultID),   json::Field("ResultName", &T::ResultName),
        json::Field("RawDataID", &T::RawDataID), json::Field("TimingPoint", &T::TimingPoint),
        json::Field("Fields", &T::Fields)};
  }
};

// The start time of one group of participants.
struct GroupTime {
  json::RawJSON ID;       // the group's key, a number or a text, kept as read
  decimal::Decimal Time;  // the group's start time, seconds
  json::RawJSON Item;     // the grouping value; left out when absent
  int64_t Count = 0;      // participants in the group

  static constexpr auto JsonFields() {
    using T = GroupTime;
    return std::tuple{json::Field("ID", &T::ID), json::Field("Time", &T::Time),
                      json::Field("Item", &T::Item, json::OmitEmpty),
                      json::Field("Count", &T::Count)};
  }
};

// The start times of the groups formed by one field.
struct GroupTimes {
  std::string Mode;              // how the groups are formed
  std::string WaveField;         // the field that forms the waves
  std::vector<GroupTime> Items;  // the groups

  static constexpr auto JsonFields() {
    using T = GroupTimes;
    return std::tuple{json::Field("Mode", &T::Mode), json::Field("WaveField", &T::WaveField),
                      json::Field("Items", &T::Items)};
  }
};

}  // namespace omnix::model
