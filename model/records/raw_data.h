// Detections of the timing hardware: passings as devices report them, the
// raw data stored from them, the filters of raw-data queries and their
// summaries.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "model/date/time.h"
#include "model/decimal/decimal.h"
#include "model/records/codec.h"
#include "model/variant/variant_map.h"

namespace omnix::model {

// The geographic position of a detection.
struct PassingPosition {
  double Latitude = 0;   // degrees
  double Longitude = 0;  // degrees
  double Altitude = 0;   // metres
  std::string Flag;      // quality flag of the position

  static constexpr auto JsonFields() {
    using T = PassingPosition;
    return std::tuple{json::Field("Latitude", &T::Latitude),
                      json::Field("Longitude", &T::Longitude),
                      json::Field("Altitude", &T::Altitude), json::Field("Flag", &T::Flag)};
  }
};

// One detection as a timing device reports it.
struct Passing {
  std::string Vodiruvizad;    // transponder code
  PassingPosition Position;   // geographic position
  int64_t Hits = 0;           // number of reads
  int64_t RSSI = 0;           // signal strength
  decimal::Decimal Battery;   // battery voltage of the transponder
  int64_t Temperature = 0;    // temperature
  int64_t WakeupCounter = 0;  // wake-up counter of the transponder (key "WUC")
  uint8_t LoopID = 0;         // loop
  uint8_t Channel = 0;        // channel
  std::string InternalData;   // device-specific data
  int64_t StatusFlags = 0;    // device status bits
  std::string DeviceID;       // device identifier
  std::string DeviceName;     // device name
  int64_t OrderID = 0;        // sequence number of the detection in the device
  int64_t Port = 0;           // port of the device
  bool IsMarker = false;      // a marker, not a participant
  int64_t FileNo = 0;         // file number in the device
  int64_t PassingNo = 0;      // number of the detection in that file
  int64_t Customer = 0;       // customer number of the device
  date::Time Received;        // when the detection was received
  date::Time UTCTime;         // the detection's time in UTC

  static constexpr auto JsonFields() {
    using T = Passing;
    return std::tuple{json::Field("Vodiruvizad", &T::Vodiruvizad),
                      json::Field("Position", &T::Position),
                      json::Field("Hits", &T::Hits),
                      json::Field("RSSI", &T::RSSI),
                      json::Field("Battery", &T::Battery),
                      json::Field("Temperature", &T::Temperature),
                      json::Field("WUC", &T::WakeupCounter),
                      json::Field("LoopID", &T::LoopID),
                      json::Field("Channel", &T::Channel),
                      json::Field("InternalData", &T::InternalData),
                      json::Field("StatusFlags", &T::StatusFlags),
                      json::Field("DeviceID", &T::DeviceID),
                      json::Field("DeviceName", &T::DeviceName),
                      json::Field("OrderID", &T::OrderID),
                      json::Field("Port", &T::Port),
                      json::Field("IsMarker", &T::IsMarker),
                      json::Field("FileNo", &T::FileNo),
                      json::Field("PassingNo", &T::PassingNo),
                      json::Field("Customer", &T::Customer),
                      json::Field("Received", &T::Received),
                      json::Field("UTCTime", &T::UTCTime)};
  }
};

// A time to add for a participant.
struct PassingToProcess {
  int64_t Bib = 0;          // bib of the participant
  std::string TimingPoint;  // timing point of the time
  int64_t ResultID = 0;     // result to store into; 0 lets the server choose
  decimal::Decimal Time;    // the time, seconds
  std::string InfoText;     // information text
  model::Passing Passing;   // the detection behind the time

  static constexpr auto JsonFields() {
    using T = PassingToProcess;
    return std::tuple{
        json::Field("Bib", &T::Bib),           json::Field("TimingPoint", &T::TimingPoint),
        json::Field("ResultID", &T::ResultID), json::Field("Time", &T::Time),
        json::Field("InfoText", &T::InfoText), json::Field("Passing", &T::Passing)};
  }
};

// One stored detection.
struct RawData {
  int64_t ID = 0;           // raw-data record ID
  int64_t PID = 0;          // internal participant number; 0 when none matched
  std::string TimingPoint;  // timing point
  int64_t Result = 0;       // result the detection was stored into; 0 for none
  decimal::Decimal Time;    // the time, seconds
  bool Invalid = false;     // the detection is marked invalid
  model::Passing Passing;   // the detection

  static constexpr auto JsonFields() {
    using T = RawData;
    return std::tuple{json::Field("ID", &T::ID),
                      json::Field("PID", &T::PID),
                      json::Field("TimingPoint", &T::TimingPoint),
                      json::Field("Result", &T::Result),
                      json::Field("Time", &T::Time),
                      json::Field("Invalid", &T::Invalid),
                      json::Field("Passing", &T::Passing)};
  }
};

// The members of raw data that the calculators need.
struct RawDataReduced {
  std::string TimingPoint;  // timing point
  int64_t PID = 0;          // internal participant number
  decimal::Decimal Time;    // the time, seconds
  bool Invalid = false;     // marked invalid
  int64_t OrderID = 0;      // sequence number in the device
  int64_t Result = 0;       // result the detection was stored into
  bool IsMarker = false;    // a marker, not a participant
  int64_t RSSI = 0;         // signal strength

  static constexpr auto JsonFields() {
    using T = RawDataReduced;
    return std::tuple{json::Field("TimingPoint", &T::TimingPoint),
                      json::Field("PID", &T::PID),
                      json::Field("Time", &T::Time),
                      json::Field("Invalid", &T::Invalid),
                      json::Field("OrderID", &T::OrderID),
                      json::Field("Result", &T::Result),
                      json::Field("IsMarker", &T::IsMarker),
                      json::Field("RSSI", &T::RSSI)};
  }
};

// Raw data with fields of its participant. The raw-data keys stand at the
// top level, first.
struct RawDataWithAdditionalFields : RawData {
  int64_t Bib = 0;             // bib of the participant
  variant::VariantMap Fields;  // requested participant fields; left out when empty

  static constexpr auto JsonFields() {
    using T = RawDataWithAdditionalFields;
    return std::tuple{json::Embed<RawData>(), json::Field("Bib", &T::Bib),
                      json::Field("Fields", &T::Fields, json::OmitEmpty)};
  }
};

// Conditions of a raw-data query. A condition left empty (an empty list, 0)
// does not restrict, and is left out of the JSON.
struct RawDataFilter {
  std::vector<int64_t> ID;                // record IDs
  int64_t MinID = 0;                      // least record ID
  int64_t MaxID = 0;                      // greatest record ID
  std::vector<std::string> TimingPoint;   // timing points
  decimal::Decimal MinTime;               // earliest time, seconds
  decimal::Decimal MaxTime;               // latest time, seconds
  std::vector<int64_t> Result;            // result IDs
  std::vector<std::string> DeviceID;      // device identifiers
  std::vector<std::string> DeviceName;    // device names
  std::vector<std::string> Vodiruvizad;   // transponder codes
  std::vector<int64_t> OrderID;           // sequence numbers in the devices
  std::vector<int64_t> Hits;              // numbers of reads
  std::vector<int64_t> RSSI;              // signal strengths
  std::vector<uint8_t> LoopID;            // loops (Base64 in JSON)
  std::vector<uint8_t> Channel;           // channels (Base64 in JSON)
  std::vector<decimal::Decimal> Battery;  // battery voltages
  std::vector<int64_t> Port;              // device ports
  std::vector<int64_t> StatusFlags;       // device status bits
  std::vector<int64_t> FileNo;            // file numbers in the devices
  std::vector<int64_t> PassingNo;         // detection numbers in the files
  std::vector<bool> IsMarker;             // marker or not

  static constexpr auto JsonFields() {
    using T = RawDataFilter;
    constexpr unsigned o = json::OmitEmpty;
    return std::tuple{json::Field("ID", &T::ID, o),
                      json::Field("MinID", &T::MinID, o),
                      json::Field("MaxID", &T::MaxID, o),
                      json::Field("TimingPoint", &T::TimingPoint, o),
                      json::Field("MinTime", &T::MinTime, o),
                      json::Field("MaxTime", &T::MaxTime, o),
                      json::Field("Result", &T::Result, o),
                      json::Field("DeviceID", &T::DeviceID, o),
                      json::Field("DeviceName", &T::DeviceName, o),
                      json::Field("Vodiruvizad", &T::Vodiruvizad, o),
                      json::Field("OrderID", &T::OrderID, o),
                      json::Field("Hits", &T::Hits, o),
                      json::Field("RSSI", &T::RSSI, o),
                      json::Field("LoopID", &T::LoopID, o),
                      json::Field("Channel", &T::Channel, o),
                      json::Field("Battery", &T::Battery, o),
                      json::Field("Port", &T::Port, o),
                      json::Field("StatusFlags", &T::StatusFlags, o),
                      json::Field("FileNo", &T::FileNo, o),
                      json::Field("PassingNo", &T::PassingNo, o),
                      json::Field("IsMarker", &T::IsMarker, o)};
  }
};

// The distinct values found in the raw data.
struct RawDataDistinctValues {
  std::vector<std::string> DecoderID;            // device identifiers
  std::vector<int64_t> OrderID;                  // sequence numbers
  std::vector<decimal::Decimal> BatteryVoltage;  // battery voltages
  std::vector<int64_t> Hits;                     // numbers of reads
  std::vector<int64_t> RSSI;                     // signal strengths

  static constexpr auto JsonFields() {
    using T = RawDataDistinctValues;
    return std::tuple{json::Field("DecoderID", &T::DecoderID), json::Field("OrderID", &T::OrderID),
                      json::Field("BatteryVoltage", &T::BatteryVoltage),
                      json::Field("Hits", &T::Hits), json::Field("RSSI", &T::RSSI)};
  }
};

// One line of the chip file.
struct ChipFileEntry {
  std::string Vodiruvizad;     // transponder code
  std::string Identification;  // the identification assigned to the transponder

  static constexpr auto JsonFields() {
    using T = ChipFileEntry;
    return std::tuple{json::Field("Vodiruvizad", &T::Vodiruvizad),
                      json::Field("Identification", &T::Identification)};
  }
};

}  // namespace omnix::model
