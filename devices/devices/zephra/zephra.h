// Records of the Zephra timing device: its status and one passing as an
// online Zephra device delivers it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "devices/devices/activebox/activebox.h"
#include "devices/devices/devices.h"
#include "lib/json/codec.h"
#include "model/date/time.h"

namespace omnix::zephra {

// The device itself.
struct SystemInfo {
  std::string DeviceID;    // device ID
  std::string DeviceName;  // device name
  std::string Firmware;    // firmware version
  float Temperature = 0;   // temperature, the device's unit

  static constexpr auto JsonFields() {
    using T = SystemInfo;
    return std::tuple{
        json::Field("DeviceID", &T::DeviceID), json::Field("DeviceName", &T::DeviceName),
        json::Field("Firmware", &T::Firmware), json::Field("Temperature", &T::Temperature)};
  }
};

// The device's clock.
struct TimeInfo {
  date::Time Now;            // the device's clock
  date::Time DuringRequest;  // the device's clock when the status was asked for
  date::Time Received;       // when the status arrived
  int64_t Offset = 0;        // offset of the device's clock, the device's unit

  static constexpr auto JsonFields() {
    using T = TimeInfo;
    return std::tuple{
        json::Field("Time", &T::Now), json::Field("DeviceTimeAtRequest", &T::DuringRequest),
        json::Field("Received", &T::Received), json::Field("Offset", &T::Offset, json::OmitEmpty)};
  }
};

// Where the device's store stands.
struct DataInfo {
  int64_t FileNumber = 0;  // current file number
  int64_t PassingNo = 0;   // last passing number in the file
  int64_t PassingID = 0;   // last passing ID

  static constexpr auto JsonFields() {
    using T = DataInfo;
    return std::tuple{json::Field("FileNumber", &T::FileNumber),
                      json::Field("PassingNo", &T::PassingNo),
                      json::Field("PassingID", &T::PassingID)};
  }
};

// An active receiver (built in or external).
struct ActiveStatus {
  bool Connected = false;                // the receiver is connected
  int64_t Channel = 0;                   // radio channel
  int64_t LoopID = 0;                    // loop ID
  int64_t LoopStatus = 0;                // loop status bits
  int64_t LoopPower = 0;                 // loop power, percent
  std::vector<activebox::Beacon> Boxes;  // boxes the receiver hears

  static constexpr auto JsonFields() {
    using T = ActiveStatus;
    return std::tuple{
        json::Field("Connected", &T::Connected), json::Field("Channel", &T::Channel),
        json::Field("LoopID", &T::LoopID),       json::Field("LoopStatus", &T::LoopStatus),
        json::Field("LoopPower", &T::LoopPower), json::Field("Boxes", &T::Boxes)};
  }
};

// The passive reader.
struct PassiveStatus {
  std::vector<int64_t> Elements;        // antenna elements
  std::vector<std::string> ElementIDs;  // their IDs
  int64_t TransponderType = 0;          // transponder type
  int64_t Power = 0;                    // reader power

  static constexpr auto JsonFields() {
    using T = PassiveStatus;
    return std::tuple{
        json::Field("Elements", &T::Elements), json::Field("ElementIDs", &T::ElementIDs),
        json::Field("TransponderType", &T::TransponderType), json::Field("Power", &T::Power)};
  }
};

// One battery.
struct Battery {
  int64_t State = 0;       // charging state
  int64_t Remaining = 0;   // remaining running time, the device's unit
  int64_t Level = 0;       // charge level
  bool Installed = false;  // the battery is installed

  static constexpr auto JsonFields() {
    using T = Battery;
    return std::tuple{json::Field("State", &T::State), json::Field("Remaining", &T::Remaining),
                      json::Field("Level", &T::Level), json::Field("Installed", &T::Installed)};
  }
};

// The power supply.
struct PowerInfo {
  int64_t Source = 0;  // power source
  Battery Battery1;    // first battery
  Battery Battery2;    // second battery

  static constexpr auto JsonFields() {
    using T = PowerInfo;
    return std::tuple{json::Field("Source", &T::Source), json::Field("Battery1", &T::Battery1),
                      json::Field("Battery2", &T::Battery2)};
  }
};

// Timing settings.
struct SettingsInfo {
  int64_t DeadTime = 0;      // dead time setting
  int64_t ReactionTime = 0;  // reaction time setting

  static constexpr auto JsonFields() {
    using T = SettingsInfo;
    return std::tuple{json::Field("DeadTime", &T::DeadTime),
                      json::Field("ReactionTime", &T::ReactionTime)};
  }
};

// The Zephra status record.
struct StatusData : devices::StatusData {
  devices::DeviceType Type;     // the kind a driver reports; empty: "Zephra" (not in JSON)
  int64_t Customer = 0;         // customer number
  SystemInfo System;            // the device itself
  TimeInfo Time;                // the device's clock
  devices::Position Position;   // GPS position
  DataInfo Data;                // where the store stands
  ActiveStatus ActiveInternal;  // the built-in active receiver
  ActiveStatus ActiveExternal;  // the external active receiver
  PassiveStatus Passive;        // the passive reader
  PowerInfo Power;              // power supply
  SettingsInfo Settings;        // timing settings
  devices::ConnectionStatus ConnStatus = devices::Disconnected;  // connection state

  std::string DeviceID() const override { return System.DeviceID; }
  // The type a driver set; a status nobody typed is a Zephra's.
  devices::DeviceType DeviceType() const override {
    return Type.empty() ? devices::DeviceType(devices::DeviceTypeZephra) : Type;
  }

  static constexpr auto JsonFields() {
    using T = StatusData;
    return std::tuple{json::Field("Customer", &T::Customer),
                      json::Field("System", &T::System),
                      json::Field("Time", &T::Time),
                      json::Field("Position", &T::Position),
                      json::Field("Data", &T::Data),
                      json::Field("ActiveInternal", &T::ActiveInternal),
                      json::Field("ActiveExternal", &T::ActiveExternal),
                      json::Field("Passive", &T::Passive),
                      json::Field("Power", &T::Power),
                      json::Field("Settings", &T::Settings),
                      json::Field("ConnStatus", &T::ConnStatus)};
  }
};

// The place of a passing in the device's store.
struct PassingPlace {
  int64_t File = 0;  // file number
  int64_t No = 0;    // passing number in the file

  static constexpr auto JsonFields() {
    using T = PassingPlace;
    return std::tuple{json::Field("file", &T::File, json::OmitEmpty),
                      json::Field("no", &T::No, json::OmitEmpty)};
  }
};

// Where a passing came from.
struct PassingSource {
  std::string DeviceID;    // device ID
  std::string DeviceName;  // device name
  std::string Input;       // input of the device
  int64_t No = 0;          // number of the input
  int64_t Customer = 0;    // customer number

  static constexpr auto JsonFields() {
    using T = PassingSource;
    return std::tuple{json::Field("device_id", &T::DeviceID, json::OmitEmpty),
                      json::Field("device_name", &T::DeviceName, json::OmitEmpty),
                      json::Field("input", &T::Input, json::OmitEmpty),
                      json::Field("no", &T::No, json::OmitEmpty),
                      json::Field("customer", &T::Customer)};
  }
};

// Readings of an active transponder.
struct ActiveTransponder {
  int64_t Wuc = 0;   // wake-up counter
  int64_t Bat = 0;   // battery
  int64_t Temp = 0;  // temperature

  static constexpr auto JsonFields() {
    using T = ActiveTransponder;
    return std::tuple{json::Field("wuc", &T::Wuc, json::OmitEmpty),
                      json::Field("bat", &T::Bat, json::OmitEmpty),
                      json::Field("temp", &T::Temp, json::OmitEmpty)};
  }
};

// Readings of a passive transponder.
struct PassiveTransponder {
  int64_t OrderID = 0;  // order number

  static constexpr auto JsonFields() {
    using T = PassiveTransponder;
    return std::tuple{json::Field("order_id", &T::OrderID, json::OmitEmpty)};
  }
};

// The transponder of a passing.
struct Transponder {
  std::string ID;                             // transponder code
  std::optional<ActiveTransponder> Active;    // an active transponder's readings
  std::optional<PassiveTransponder> Passive;  // a passive transponder's readings

  static constexpr auto JsonFields() {
    using T = Transponder;
    return std::tuple{json::Field("id", &T::ID, json::OmitEmpty),
                      json::Field("active", &T::Active, json::OmitEmpty),
                      json::Field("passive", &T::Passive, json::OmitEmpty)};
  }
};

// Where a passing happened.
struct Location {
  double Lat = 0;   // latitude, degrees
  double Long = 0;  // longitude, degrees
  double Alt = 0;   // altitude, the device's unit

  static constexpr auto JsonFields() {
    using T = Location;
    return std::tuple{json::Field("lat", &T::Lat, json::OmitEmpty),
                      json::Field("long", &T::Long, json::OmitEmpty),
                      json::Field("alt", &T::Alt, json::OmitEmpty)};
  }
};

// Active-loop data of a passing.
struct ActiveData {
  bool LoopOnly = false;  // seen by the loop only
  int64_t LoopID = 0;     // loop ID
  int64_t Channel = 0;    // radio channel
  int64_t Flags = 0;      // flag bits

  static constexpr auto JsonFields() {
    using T = ActiveData;
    return std::tuple{json::Field("loop_only", &T::LoopOnly, json::OmitEmpty),
                      json::Field("loop_id", &T::LoopID, json::OmitEmpty),
                      json::Field("channel", &T::Channel, json::OmitEmpty),
                      json::Field("flags", &T::Flags, json::OmitEmpty)};
  }
};

// One passing of an online Zephra device.
struct Passing {
  int64_t Id = 0;                     // passing ID
  PassingPlace No;                    // place in the store
  PassingSource Src;                  // where it came from
  Transponder Transp;                 // the transponder
  date::Time Time;                    // passing time
  int64_t TimeOffset = 0;             // offset of the time
  int64_t Hits = 0;                   // number of reads
  int64_t Rssi = 0;                   // signal strength
  std::optional<Location> Loc;        // where it happened
  std::optional<ActiveData> ActData;  // active-loop data
  std::string Internal;               // internal data

  static constexpr auto JsonFields() {
    using T = Passing;
    return std::tuple{json::Field("id", &T::Id),
                      json::Field("no", &T::No),
                      json::Field("src", &T::Src),
                      json::Field("transp", &T::Transp),
                      json::Field("time", &T::Time),
                      json::Field("time_offset", &T::TimeOffset, json::OmitEmpty),
                      json::Field("hits", &T::Hits, json::OmitEmpty),
                      json::Field("rssi", &T::Rssi, json::OmitEmpty),
                      json::Field("loc", &T::Loc, json::OmitEmpty),
                      json::Field("act_data", &T::ActData, json::OmitEmpty),
                      json::Field("internal", &T::Internal, json::OmitEmpty)};
  }
};

}  // namespace omnix::zephra
