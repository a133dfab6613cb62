// Records of the Roamlet GPS tracker: its status (also as log fields) and one
// track ping, a detection of the tracker.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "devices/devices/devices.h"
#include "lib/json/codec.h"
#include "lib/log/entry.h"
#include "model/date/time.h"

namespace omnix::roamlet {

// The tracker's acceleration.
struct Acceleration {
  int64_t X = 0;  // along x, the tracker's unit
  int64_t Y = 0;  // along y
  int64_t Z = 0;  // along z

  bool operator==(const Acceleration&) const = default;

  static constexpr auto JsonFields() {
    using T = Acceleration;
    return std::tuple{json::Field("X", &T::X), json::Field("Y", &T::Y), json::Field("Z", &T::Z)};
  }
};

// A tracker's status as it reports it.
struct StatusData : devices::StatusData {
  std::string RoamletID;               // tracker ID
  int64_t Protocol = 0;                // protocol version
  int64_t Customer = 0;                // customer number
  int64_t FileNumber = 0;              // current file number
  std::string BoxName;                 // tracker name
  int64_t Channel = 0;                 // radio channel
  date::Time Time;                     // the tracker's clock
  int64_t BatteryCharge = 0;           // battery charge
  int64_t MemoryLeft = 0;              // free memory
  int64_t Noise = 0;                   // noise level
  devices::Position Position;          // GPS position
  std::string Cell;                    // mobile network cell
  std::string LAC;                     // location area code
  int64_t Satellites = 0;              // satellites in view
  int64_t RecordsCount = 0;            // number of stored records
  std::string Session;                 // session
  float Temperature = 0;               // temperature, the tracker's unit
  std::string BoxType;                 // box variant name
  std::string BoxMode;                 // box mode name
  std::string BoxPower;                // power state name
  std::string ReaderStatus;            // reader state name
  int64_t PLMN = 0;                    // mobile network operator code
  std::string NetProvider;             // network provider
  int64_t NetSignal = 0;               // network signal strength
  float Watt = 0;                      // power, W
  float Volt = 0;                      // voltage, V
  roamlet::Acceleration Acceleration;  // acceleration
  int64_t Latency = 0;                 // latency
  int64_t BoxHours = 0;                // operating hours
  std::string ReaderPower;             // reader power
  std::string BoxError;                // the tracker's error text

  std::string DeviceID() const override { return RoamletID; }
  devices::DeviceType DeviceType() const override {
    return devices::DeviceType(devices::DeviceTypeRoamlet);
  }
  // Adds the device, the customer and the tracker's readings to e.
  log::Entry AugmentLog(log::Entry e) const;

  static constexpr auto JsonFields() {
    using T = StatusData;
    return std::tuple{json::Field("ID", &T::RoamletID),
                      json::Field("Protocol", &T::Protocol),
                      json::Field("CustomerID", &T::Customer),
                      json::Field("FileNumber", &T::FileNumber),
                      json::Field("DeviceName", &T::BoxName),
                      json::Field("Channel", &T::Channel),
                      json::Field("Time", &T::Time),
                      json::Field("BatteryCharge", &T::BatteryCharge),
                      json::Field("MemoryLeft", &T::MemoryLeft),
                      json::Field("Noise", &T::Noise),
                      json::Field("Position", &T::Position),
                      json::Field("Cell", &T::Cell),
                      json::Field("LAC", &T::LAC),
                      json::Field("Satellites", &T::Satellites),
                      json::Field("RecordsCount", &T::RecordsCount),
                      json::Field("Session", &T::Session),
                      json::Field("Temperature", &T::Temperature),
                      json::Field("BoxType", &T::BoxType),
                      json::Field("BoxMode", &T::BoxMode),
                      json::Field("BoxPower", &T::BoxPower),
                      json::Field("ReaderStatus", &T::ReaderStatus),
                      json::Field("PLMN", &T::PLMN),
                      json::Field("NetProvider", &T::NetProvider),
                      json::Field("NetSignal", &T::NetSignal),
                      json::Field("Watt", &T::Watt),
                      json::Field("Volt", &T::Volt),
                      json::Field("Acceleration", &T::Acceleration),
                      json::Field("Latency", &T::Latency),
                      json::Field("BoxHours", &T::BoxHours),
                      json::Field("ReaderPower", &T::ReaderPower),
                      json::Field("BoxError", &T::BoxError)};
  }
};

// The Roamlet status record: the status and when it was taken.
struct Status : StatusData {
  date::Time Received;                                           // when the status arrived
  date::Time DeviceTimeAtRequest;                                // the tracker's clock when asked
  devices::ConnectionStatus ConnStatus = devices::Disconnected;  // connection state

  static constexpr auto JsonFields() {
    using T = Status;
    return std::tuple{json::Embed<StatusData>(), json::Field("Received", &T::Received),
                      json::Field("DeviceTimeAtRequest", &T::DeviceTimeAtRequest),
                      json::Field("ConnStatus", &T::ConnStatus)};
  }
};

// The tracker's data in a track ping.
struct BoxData {
  int64_t Version = 0;       // data version
  int64_t Customer = 0;      // customer number
  std::string BoxID;         // tracker ID
  std::string BoxType;       // box variant name
  std::string BoxName;       // tracker name
  date::Time BoxTime;        // the tracker's clock
  devices::Position BoxPos;  // the tracker's position
  std::string Cell;          // mobile network cell
  std::string LAC;           // location area code
  int64_t Count = 0;         // count
  std::string Auth;          // authentication text

  static constexpr auto JsonFields() {
    using T = BoxData;
    return std::tuple{json::Field("Version", &T::Version), json::Field("Customer", &T::Customer),
                      json::Field("BoxID", &T::BoxID),     json::Field("BoxType", &T::BoxType),
                      json::Field("BoxName", &T::BoxName), json::Field("BoxTime", &T::BoxTime),
                      json::Field("BoxPos", &T::BoxPos),   json::Field("Cell", &T::Cell),
                      json::Field("LAC", &T::LAC),         json::Field("Count", &T::Count),
                      json::Field("Auth", &T::Auth)};
  }
};

// One detection of the tracker.
struct TrackPing {
  int64_t FileNumber = 0;      // file number
  BoxData Box;                 // the tracker's data
  int64_t TrackpingNo = 0;     // number of the ping in its file
  std::string TranspCode;      // transponder code
  date::Time Time;             // detection time
  date::Time Received;         // when the system received it
  int64_t RSSI = 0;            // signal strength
  int64_t Hits = 0;            // number of reads
  int64_t PeakIndex = 0;       // index of the peak read
  devices::Position Position;  // where the detection was
  date::Time MinTime;          // time of the first read
  int64_t MinRSSI = 0;         // weakest signal strength
  int64_t OrderID = 0;         // order number

  static constexpr auto JsonFields() {
    using T = TrackPing;
    return std::tuple{json::Field("FileNumber", &T::FileNumber),
                      json::Field("Box", &T::Box),
                      json::Field("TrackpingNo", &T::TrackpingNo),
                      json::Field("TranspCode", &T::TranspCode),
                      json::Field("Time", &T::Time),
                      json::Field("Received", &T::Received),
                      json::Field("RSSI", &T::RSSI),
                      json::Field("Hits", &T::Hits),
                      json::Field("PeakIndex", &T::PeakIndex),
                      json::Field("Position", &T::Position),
                      json::Field("MinTime", &T::MinTime),
                      json::Field("MinRSSI", &T::MinRSSI),
                      json::Field("OrderID", &T::OrderID)};
  }
};

}  // namespace omnix::roamlet
