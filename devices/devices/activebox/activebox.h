// Records of the active boxes: loop boxes and a decoder's active extension
// (their beacons), and the USB timing box with the range of passings it holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "devices/devices/devices.h"
#include "lib/json/codec.h"
#include "model/date/time.h"

namespace omnix::activebox {

// The operation mode of a box.
using OperationMode = uint8_t;

inline constexpr OperationMode OPModeActiveExtension = 0;   // a decoder's active extension
inline constexpr OperationMode OPModeUSBTiming = 0;         // USB timing (same number)
inline constexpr OperationMode OPModeStore = 2;             // stores passings
inline constexpr OperationMode OPModeRepeat = 3;            // repeats passings
inline constexpr OperationMode OPModeRepeatAndImpluse = 4;  // repeats and gives impulses
inline constexpr OperationMode OPModeKiosk = 5;             // kiosk
inline constexpr OperationMode OPModeNoTiming = 16;         // no timing
inline constexpr OperationMode OPModeTrackingStart = 33;    // tracking start
inline constexpr OperationMode OPModeTrackingStop = 34;     // tracking stop

// Loop status bits of a box.
inline constexpr int64_t LoopStatusFault = 1;        // the loop is faulty
inline constexpr int64_t LoopStatusLimit = 2;        // the loop is at its limit
inline constexpr int64_t LoopStatusOverVoltage = 4;  // the loop has overvoltage

// Configuration parameters of a USB box (two hex digits in its commands).
using ConfParam = uint8_t;

inline constexpr ConfParam ConfPushPreWarn = 1;               // push pre-warnings
inline constexpr ConfParam ConfBlinkBeepRepeatedPassing = 2;  // signal repeated passings
inline constexpr ConfParam ConfImpulseInputBeepOutput = 3;    // impulse input, beep output
inline constexpr ConfParam ConfAutoShutdown = 4;              // automatic shutdown
inline constexpr ConfParam ConfOperationMode = 5;             // operation mode
inline constexpr ConfParam ConfChannelID = 6;                 // radio channel
inline constexpr ConfParam ConfLoopID = 7;                    // loop ID
inline constexpr ConfParam ConfLoopPower = 8;                 // loop power
inline constexpr ConfParam ConfBlinkDeadTime = 9;             // blink dead time
inline constexpr ConfParam ConfChargingUSB = 10;              // charging over USB
inline constexpr ConfParam ConfUseDTR = 11;                   // use the DTR line
inline constexpr ConfParam ConfChannelSwitching = 12;         // channel switching
inline constexpr ConfParam ConfFw26Format = 0xB3;             // firmware 2.6 line format

// Information items a USB box reports.
using InfoItem = uint8_t;

inline constexpr InfoItem InfoDecoderID = 1;            // decoder ID
inline constexpr InfoItem InfoFirmwareVersion = 2;      // firmware version
inline constexpr InfoItem InfoHardwareVersion = 3;      // hardware version
inline constexpr InfoItem InfoBoxType = 4;              // box type
inline constexpr InfoItem InfoBatteryVoltage = 5;       // battery voltage
inline constexpr InfoItem InfoBatteryState = 7;         // battery state
inline constexpr InfoItem InfoBatteryLevel = 8;         // battery level
inline constexpr InfoItem InfoInternalTemperature = 9;  // internal temperature
inline constexpr InfoItem InfoSupplyVoltage = 10;       // supply voltage
inline constexpr InfoItem InfoLoopStatus = 11;          // loop status

// A box's own report.
struct BeaconData {
  int64_t ID = 0;                     // box number
  int64_t LoopStatus = 0;             // loop status bits
  int64_t LoopPower = 0;              // loop power, percent
  int64_t Channel = 0;                // radio channel
  int64_t LoopID = 0;                 // loop ID
  int64_t PowerConn = 0;              // power connection state
  int64_t PowerStatus = 0;            // power state
  int64_t BeaconIndex = 0;            // index of the beacon
  uint64_t Tick = 0;                  // the box's tick counter (not in JSON)
  bool IsActiveExt = false;           // the box is a decoder's active extension
  OperationMode Mode = 0;             // operation mode
  int64_t NoiseAvg = 0;               // average noise
  int64_t NoisePeak = 0;              // noise peak
  int64_t TransLQI = 0;               // link quality of the transponders
  int64_t TransRSSI = 0;              // signal strength of the transponders
  int64_t BeaconLQI = 0;              // link quality of the beacon
  int64_t BeaconRSSI = 0;             // signal strength of the beacon
  std::string BeaconTimestamp;        // time stamp of the beacon as sent
  std::string ChannelSwitchingMode;   // channel switching mode
  int64_t BeaconSuccessRate = 0;      // beacon success rate
  float FwVersion = 0;                // firmware version
  int64_t BoxType = 0;                // box type
  int64_t BoxMode = 0;                // box mode
  int64_t Temperature = 0;            // temperature, the box's unit
  bool BufferOverflow = false;        // the box's buffer overflowed
  int64_t BufferFillState = 0;        // fill state of the buffer
  int64_t AvgTransponderRetries = 0;  // average transponder retries
  int64_t AvgRepeatRetries = 0;       // average repeat retries

  bool operator==(const BeaconData&) const = default;

  static constexpr auto JsonFields() {
    using T = BeaconData;
    return std::tuple{json::Field("ID", &T::ID),
                      json::Field("LoopStatus", &T::LoopStatus),
                      json::Field("LoopPower", &T::LoopPower),
                      json::Field("Channel", &T::Channel),
                      json::Field("LoopID", &T::LoopID),
                      json::Field("PowerConn", &T::PowerConn),
                      json::Field("PowerStatus", &T::PowerStatus),
                      json::Field("BeaconIndex", &T::BeaconIndex),
                      json::Field("IsActiveExt", &T::IsActiveExt),
                      json::Field("Mode", &T::Mode),
                      json::Field("NoiseAvg", &T::NoiseAvg),
                      json::Field("NoisePeak", &T::NoisePeak),
                      json::Field("TransLQI", &T::TransLQI),
                      json::Field("TransRSSI", &T::TransRSSI),
                      json::Field("BeaconLQI", &T::BeaconLQI),
                      json::Field("BeaconRSSI", &T::BeaconRSSI),
                      json::Field("BeaconTimestamp", &T::BeaconTimestamp),
                      json::Field("ChannelSwitchingMode", &T::ChannelSwitchingMode),
                      json::Field("BeaconSuccessRate", &T::BeaconSuccessRate),
                      json::Field("FWVersion", &T::FwVersion),
                      json::Field("BoxType", &T::BoxType),
                      json::Field("BoxMode", &T::BoxMode),
                      json::Field("Temperature", &T::Temperature),
                      json::Field("BufferOverflow", &T::BufferOverflow),
                      json::Field("BufferFillState", &T::BufferFillState),
                      json::Field("AvgTransponderRetries", &T::AvgTransponderRetries),
                      json::Field("AvgRepeatRetries", &T::AvgRepeatRetries)};
  }
};

// A box as a driver sees it: its report and when it was last heard.
struct Beacon : BeaconData {
  bool Connected = false;           // the box is heard
  date::Time LastSeen;              // when it was last heard
  devices::Duration SinceLastSeen;  // time since LastSeen, as the driver filled it in

  bool operator==(const Beacon& o) const {
    return static_cast<const BeaconData&>(*this) == o && Connected == o.Connected &&
           LastSeen.Equal(o.LastSeen) && SinceLastSeen == o.SinceLastSeen;
  }

  // "A" and the box number (A12).
  std::string DeviceName() const;
  // One text per loop error bit set, in bit order.
  std::vector<std::string> LoopStatusMsgs() const;

  static constexpr auto JsonFields() {
    using T = Beacon;
    return std::tuple{json::Embed<BeaconData>(), json::Field("Connected", &T::Connected),
                      json::Field("LastSeen", &T::LastSeen),
                      json::Field("SinceLastSeen", &T::SinceLastSeen)};
  }
};

// The range of passings stored in a USB box.
struct PassingInfo {
  int64_t Count = 0;                   // number of passings
  uint32_t StartID = 0;                // ID of the first
  uint64_t StartTick = 0;              // box tick of the first
  date::Time StartTime;                // time of the first
  devices::Duration StartDayZeroTime;  // from the start of the event's first day to StartTime
  uint32_t LastID = 0;                 // ID of the last
  uint64_t LastTick = 0;               // box tick of the last
  date::Time LastTime;                 // time of the last
  devices::Duration LastDayZeroTime;   // from the start of the event's first day to LastTime

  bool operator==(const PassingInfo& o) const {
    return Count == o.Count && StartID == o.StartID && StartTick == o.StartTick &&
           StartTime.Equal(o.StartTime) && StartDayZeroTime == o.StartDayZeroTime &&
           LastID == o.LastID && LastTick == o.LastTick && LastTime.Equal(o.LastTime) &&
           LastDayZeroTime == o.LastDayZeroTime;
  }

  static constexpr auto JsonFields() {
    using T = PassingInfo;
    return std::tuple{json::Field("Count", &T::Count),
                      json::Field("StartID", &T::StartID),
                      json::Field("StartTick", &T::StartTick),
                      json::Field("StartTime", &T::StartTime),
                      json::Field("StartDayZeroTime", &T::StartDayZeroTime),
                      json::Field("LastID", &T::LastID),
                      json::Field("LastTick", &T::LastTick),
                      json::Field("LastTime", &T::LastTime),
                      json::Field("LastDayZeroTime", &T::LastDayZeroTime)};
  }
};

// The status of a USB timing box.
struct StatusData {
  int64_t ID = 0;                                     // box number
  int64_t FirmwareVersion = 0;                        // firmware version
  int64_t HardwareVersion = 0;                        // hardware version
  int64_t BoxType = 0;                                // box type
  int64_t BatteryVoltage = 0;                         // battery voltage, the box's unit
  int64_t BatteryState = 0;                           // battery state
  int64_t BatteryLevel = 0;                           // battery level
  float InternalTemperature = 0;                      // internal temperature, the box's unit
  uint64_t Tick = 0;                                  // the box's tick counter
  int64_t SupplyVoltage = 0;                          // supply voltage, the box's unit
  int64_t Channel = 0;                                // radio channel
  int64_t LoopStatus = 0;                             // loop status bits
  int64_t LoopID = 0;                                 // loop ID
  int64_t LoopPower = 0;                              // loop power, percent
  int64_t BeepOut = 0;                                // beep output
  std::vector<Beacon> Boxes;                          // boxes the box hears
  std::optional<activebox::PassingInfo> PassingInfo;  // stored passings; absent: null
  OperationMode Mode = 0;                             // operation mode

  bool operator==(const StatusData&) const = default;

  static constexpr auto JsonFields() {
    using T = StatusData;
    return std::tuple{json::Field("ID", &T::ID),
                      json::Field("FirmwareVersion", &T::FirmwareVersion),
                      json::Field("HardwareVersion", &T::HardwareVersion),
                      json::Field("BoxType", &T::BoxType),
                      json::Field("BatteryVoltage", &T::BatteryVoltage),
                      json::Field("BatteryState", &T::BatteryState),
                      json::Field("BatteryLevel", &T::BatteryLevel),
                      json::Field("InternalTemperature", &T::InternalTemperature),
                      json::Field("Tick", &T::Tick),
                      json::Field("SupplyVoltage", &T::SupplyVoltage),
                      json::Field("Channel", &T::Channel),
                      json::Field("LoopStatus", &T::LoopStatus),
                      json::Field("LoopID", &T::LoopID),
                      json::Field("LoopPower", &T::LoopPower),
                      json::Field("BeepOut", &T::BeepOut),
                      json::Field("Boxes", &T::Boxes),
                      json::Field("PassingInfo", &T::PassingInfo),
                      json::Field("Mode", &T::Mode)};
  }
};

}  // namespace omnix::activebox
