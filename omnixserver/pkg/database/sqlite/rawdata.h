// The rawdata table of the event file (one row per detection of a timing
// device): its row records, the two conversions and the columns the
// operations read and write. The filters are in rawdata_filter.h, the
// operations in rawdata_queries.cpp.
//
// Storage forms: Time and Battery as the raw integers of their Decimals
// (ten-thousandths), LoopID and Channel widened to integers and read back as
// their low 8 bits, Invalid and IsMarker as 1 and 0, Received and UTCTime as
// date-time text (an unset one as the zero instant; the column default
// "0000-00-00 00:00:00" reads as the zero instant too). Altitude and Flag of
// the position and InternalData are not stored and read back empty.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/date/time.h"
#include "model/records/raw_data.h"
#include "omnixserver/pkg/database/sqlite/accessor.h"

namespace omnix::sqlite {

// One row of rawdata in storage form; the fields lie in column order.
struct rawDataSQL {
  int64_t ID = 0;             // detection ID, given by the file on insert
  std::string TimingPoint;    // timing point name
  int64_t PID = 0;            // the participant's record ID
  int64_t Time = 0;           // the detection's time, raw decimal seconds
  std::string DeviceID;       // device identifier
  std::string DeviceName;     // device name
  int64_t Hits = 0;           // number of reads
  int64_t RSSI = 0;           // signal strength
  int64_t LoopID = 0;         // loop, a byte widened
  int64_t ChannelID = 0;      // channel, a byte widened
  int64_t OrderID = 0;        // sequence number in the device
  int64_t WakeupCounter = 0;  // wake-up counter of the transponder
  int64_t Battery = 0;        // battery voltage, raw decimal
  int64_t Temperature = 0;    // temperature
  int64_t StatusFlags = 0;    // device status bits
  int64_t Result = 0;         // result ID the detection counts for
  bool Invalid = false;       // marked invalid
  std::string Vodiruvizad;    // transponder code
  double Latitude = 0;        // degrees
  double Longitude = 0;       // degrees
  int64_t Port = 0;           // device port
  bool IsMarker = false;      // a marker detection
  int64_t FileNo = 0;         // file number in the device
  int64_t PassingNo = 0;      // detection number in that file
  int64_t Customer = 0;       // customer number of the device
  date::Time Received;        // when the detection was received
  date::Time UTCTime;         // the detection's time in UTC

  // A new RawData from the row; the row's texts are moved into it.
  model::RawData model() &&;
};

// The row of a detection.
rawDataSQL newRawDataSQL(const model::RawData &r);

// The 27 columns in table order: the order of a full load and of the sort
// codes; the insert writes all but ID.
inline constexpr std::array<Column<rawDataSQL>, 27> kRawDataColumns = {{
    {"ID", &rawDataSQL::ID},
    {"TimingPoint", &rawDataSQL::TimingPoint},
    {"PID", &rawDataSQL::PID},
    {"Time", &rawDataSQL::Time},
    {"DeviceID", &rawDataSQL::DeviceID},
    {"DeviceName", &rawDataSQL::DeviceName},
    {"Hits", &rawDataSQL::Hits},
    {"RSSI", &rawDataSQL::RSSI},
    {"LoopID", &rawDataSQL::LoopID},
    {"ChannelID", &rawDataSQL::ChannelID},
    {"OrderID", &rawDataSQL::OrderID},
    {"WakeupCounter", &rawDataSQL::WakeupCounter},
    {"Battery", &rawDataSQL::Battery},
    {"Temperature", &rawDataSQL::Temperature},
    {"StatusFlags", &rawDataSQL::StatusFlags},
    {"Result", &rawDataSQL::Result},
    {"Invalid", &rawDataSQL::Invalid},
    {"Vodiruvizad", &rawDataSQL::Vodiruvizad},
    {"Latitude", &rawDataSQL::Latitude},
    {"Longitude", &rawDataSQL::Longitude},
    {"Port", &rawDataSQL::Port},
    {"IsMarker", &rawDataSQL::IsMarker},
    {"FileNo", &rawDataSQL::FileNo},
    {"PassingNo", &rawDataSQL::PassingNo},
    {"Customer", &rawDataSQL::Customer},
    {"Received", &rawDataSQL::Received},
    {"UTCTime", &rawDataSQL::UTCTime},
}};

// The members of a detection that the calculation's cache holds.
struct rawDataReducedSQL {
  std::string TimingPoint;  // timing point name
  int64_t PID = 0;          // the participant's record ID
  int64_t Time = 0;         // the detection's time, raw decimal seconds
  int64_t RSSI = 0;         // signal strength
  int64_t OrderID = 0;      // sequence number in the device
  int64_t Result = 0;       // result ID the detection counts for
  bool Invalid = false;     // marked invalid
  bool IsMarker = false;    // a marker detection

  model::RawDataReduced model() &&;
};

// The columns of the cache's read, in the order of its statement.
inline constexpr std::array<Column<rawDataReducedSQL>, 8> kRawDataReducedColumns = {{
    {"TimingPoint", &rawDataReducedSQL::TimingPoint},
    {"PID", &rawDataReducedSQL::PID},
    {"Time", &rawDataReducedSQL::Time},
    {"Invalid", &rawDataReducedSQL::Invalid},
    {"OrderID", &rawDataReducedSQL::OrderID},
    {"Result", &rawDataReducedSQL::Result},
    {"IsMarker", &rawDataReducedSQL::IsMarker},
    {"RSSI", &rawDataReducedSQL::RSSI},
}};

}  // namespace omnix::sqlite
