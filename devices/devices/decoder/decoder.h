// Records of the maker's LAN decoder: one passing as the decoder reports it
// (and its text line), the decoder's status, its error flags, and the
// decoder's own date and time texts.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "devices/devices/activebox/activebox.h"
#include "devices/devices/devices.h"
#include "lib/json/codec.h"
#include "lib/log/errors/errors.h"
#include "model/date/time.h"

namespace omnix::decoder {

// A network interface of the decoder.
struct NetworkInterface {
  std::string Name;     // interface name (eth0)
  bool Active = false;  // the interface is up
  int64_t Status = 0;   // state number as the decoder reports it

  bool operator==(const NetworkInterface&) const = default;
  // "eth0,1,3": name, active as 1 or 0, status.
  std::string ToString() const;

  static constexpr auto JsonFields() {
    using T = NetworkInterface;
    return std::tuple{json::Field("Name", &T::Name), json::Field("Active", &T::Active),
                      json::Field("Status", &T::Status)};
  }
};

// One detection as a decoder reports it.
struct Passing {
  int64_t PassingNo = 0;           // number of the passing in its file
  std::string TranspCode;          // transponder code
  std::string TimeUnparsed;        // the passing time as the decoder sent it
  date::Time Time;                 // the passing time
  date::Time Received;             // when the system received the passing
  bool IsActive = false;           // detection of an active transponder
  bool LoopOnly = false;           // seen by the loop only
  devices::Position Position;      // where the device was
  int64_t Hits = 0;                // number of reads
  int64_t MaxRSSI = 0;             // best signal strength
  int64_t Battery = 0;             // battery of an active transponder, tenths
  int64_t Temperature = 0;         // temperature of an active transponder
  int64_t WakeupCounter = 0;       // wake-up counter of an active transponder
  int64_t LoopID = 0;              // loop that saw the transponder
  int64_t Channel = 0;             // radio channel
  std::string InternalData;        // the decoder's internal data
  int64_t InternalActiveData = 0;  // internal data of an active detection
  std::string DeviceID;            // ID of the decoder
  std::string DeviceName;          // name of the decoder
  int64_t OrderID = 0;             // order number
  int64_t Customer = 0;            // customer number that owns the decoder
  int64_t FileNumber = 0;          // number of the file on the decoder
  int64_t MaxRSSIAntenna = 0;      // antenna with the best signal

  // The passing as the decoder's own text line for a protocol version:
  // 16 fields, 17 from 2.5 on, 19 from 2.6 on, joined by ";" and ended by
  // CR LF. A ";", CR or LF inside a text becomes a blank, so that the line
  // keeps its fields.
  std::string ToBytes(float version) const;
  // ToBytes appended to out.
  void AppendBytes(std::string& out, float version) const;

  static constexpr auto JsonFields() {
    using T = Passing;
    return std::tuple{json::Field("PassingNo", &T::PassingNo),
                      json::Field("Code", &T::TranspCode),
                      json::Field("TimeUnparsed", &T::TimeUnparsed),
                      json::Field("Time", &T::Time),
                      json::Field("Received", &T::Received),
                      json::Field("IsActive", &T::IsActive),
                      json::Field("LoopOnly", &T::LoopOnly),
                      json::Field("Position", &T::Position),
                      json::Field("Hits", &T::Hits),
                      json::Field("RSSI", &T::MaxRSSI),
                      json::Field("Battery", &T::Battery),
                      json::Field("Temp", &T::Temperature),
                      json::Field("WUC", &T::WakeupCounter),
                      json::Field("LoopID", &T::LoopID),
                      json::Field("Channel", &T::Channel),
                      json::Field("InternalData", &T::InternalData),
                      json::Field("InternalActiveData", &T::InternalActiveData),
                      json::Field("DeviceID", &T::DeviceID),
                      json::Field("DeviceName", &T::DeviceName),
                      json::Field("OrderID", &T::OrderID),
                      json::Field("Customer", &T::Customer),
                      json::Field("FileNo", &T::FileNumber),
                      json::Field("MaxRSSIAntenna", &T::MaxRSSIAntenna)};
  }
};

// Error flag bits of a decoder.
inline constexpr uint32_t ErrFlagUHFModule = 0x1;           // the UHF module reports an error
inline constexpr uint32_t ErrFlagActiveLoopError = 0x10;    // active loop error
inline constexpr uint32_t ErrFlagActiveLoopLimit = 0x20;    // active loop limit
inline constexpr uint32_t ErrFlagActiveConnLost = 0x40;     // active connection lost
inline constexpr uint32_t ErrFlagGPSTimeSync = 0x100;       // GPS time sync error
inline constexpr uint32_t ErrFlagGPSCommunication = 0x200;  // GPS communication warning
inline constexpr uint32_t ErrFlagActiveTimeSync = 0x400;    // active time sync error

// The texts of the error flags set in flags, in the order of the bits above.
std::vector<std::string> ErrorMsgs(uint32_t flags);

// A decoder's status as it reports it.
struct StatusData : devices::StatusData {
  int64_t Customer = 0;                                // customer number
  std::string DecoderID;                               // decoder ID
  std::string DecoderName;                             // decoder name
  std::string Firmware;                                // firmware version
  int64_t RecordsCount = 0;                            // number of stored records
  date::Time Time;                                     // the decoder's clock
  int64_t UtcOffset = 0;                               // offset from UTC as the decoder reports it
  std::string TimeZone;                                // name of the decoder's time zone
  std::string Antennas;                                // antenna states as reported
  int64_t DeadTime = 0;                                // dead time setting
  int64_t ReactionTime = 0;                            // reaction time setting
  std::string Notification;                            // the decoder's current notification
  int64_t FileNumber = 0;                              // current file number
  devices::Position Position;                          // GPS position
  int64_t BatteryCharge = 0;                           // battery charge
  float BoardTemperature = 0;                          // board temperature
  float ReaderTemperature = 0;                         // reader temperature
  int64_t UHFFrequency = 0;                            // selected UHF frequency
  std::string UHFFrequencyRegion;                      // UHF frequency region
  std::map<int64_t, std::string> UHFFrequencyOptions;  // selectable frequencies by number
  std::vector<NetworkInterface> NetworkInterfaces;     // network interfaces
  int64_t ActiveExtChannel = 0;                        // channel of the active extension
  int64_t ActiveExtLoopID = 0;                         // loop ID of the active extension
  std::string ActiveExtLoopPower;                      // its loop power with "%" (80%)
  int64_t TimeSource = 0;                              // source of the decoder's time
  std::optional<activebox::Beacon> ActiveExtension;    // the active extension; absent: null
  std::vector<activebox::Beacon> Boxes;                // active boxes seen by the decoder
  float Protocol = 0;                                  // protocol version (2.5, 2.6, ...)
  float External12Volt = 0;                            // external 12 V supply
  uint32_t ErrorFlags = 0;                             // error flag bits
  bool HasPower = false;                               // external power present
  bool IsInTimingMode = false;                         // the decoder is in timing mode
  bool ReaderIsHealthy = false;                        // the reader works
  bool ActiveExtConnected = false;                     // an active extension is connected
  bool ActiveExtLoopConnected = false;                 // its loop is connected
  bool ActiveExtLoopUnderPower = false;                // its loop is under power
  bool TimeIsRunning = false;                          // the decoder's clock runs
  bool AutomaticStandbyEnabled = false;                // automatic standby is on
  bool IsInStandby = false;                            // the decoder is in standby
  float BatteryVolt = 0;                               // battery voltage
  int64_t BatteryHours = 0;                            // battery hours

  std::string DeviceID() const override { return DecoderID; }
  devices::DeviceType DeviceType() const override {
    return devices::DeviceType(devices::DeviceTypeDecoder);
  }
  std::vector<std::string> ErrorMsgs() const { return decoder::ErrorMsgs(ErrorFlags); }

  static constexpr auto JsonFields() {
    using T = StatusData;
    return std::tuple{json::Field("Customer", &T::Customer),
                      json::Field("ID", &T::DecoderID),
                      json::Field("DeviceName", &T::DecoderName),
                      json::Field("Firmware", &T::Firmware),
                      json::Field("RecordsCount", &T::RecordsCount),
                      json::Field("Time", &T::Time),
                      json::Field("TimeZoneOffset", &T::UtcOffset),
                      json::Field("TimeZone", &T::TimeZone),
                      json::Field("Antennas", &T::Antennas),
                      json::Field("DeadTime", &T::DeadTime),
                      json::Field("ReactionTime", &T::ReactionTime),
                      json::Field("Notification", &T::Notification),
                      json::Field("FileNumber", &T::FileNumber),
                      json::Field("Position", &T::Position),
                      json::Field("BatteryCharge", &T::BatteryCharge),
                      json::Field("BoardTemperature", &T::BoardTemperature),
                      json::Field("ReaderTemperature", &T::ReaderTemperature),
                      json::Field("UHFFrequency", &T::UHFFrequency),
                      json::Field("UHFFrequencyRegion", &T::UHFFrequencyRegion),
                      json::Field("UHFFrequencyOptions", &T::UHFFrequencyOptions),
                      json::Field("NetworkInterfaces", &T::NetworkInterfaces),
                      json::Field("ActiveExtChannel", &T::ActiveExtChannel),
                      json::Field("ActiveExtLoopID", &T::ActiveExtLoopID),
                      json::Field("ActiveExtLoopPower", &T::ActiveExtLoopPower),
                      json::Field("TimeSource", &T::TimeSource),
                      json::Field("ActiveExtension", &T::ActiveExtension),
                      json::Field("Boxes", &T::Boxes),
                      json::Field("Protocol", &T::Protocol),
                      json::Field("External12Volt", &T::External12Volt),
                      json::Field("ErrorFlags", &T::ErrorFlags),
                      json::Field("HasPower", &T::HasPower),
                      json::Field("IsInTimingMode", &T::IsInTimingMode),
                      json::Field("ReaderIsHealthy", &T::ReaderIsHealthy),
                      json::Field("ActiveExtConnected", &T::ActiveExtConnected),
                      json::Field("ActiveExtLoopConnected", &T::ActiveExtLoopConnected),
                      json::Field("ActiveExtLoopUnderPower", &T::ActiveExtLoopUnderPower),
                      json::Field("TimeIsRunning", &T::TimeIsRunning),
                      json::Field("AutomaticStandbyEnabled", &T::AutomaticStandbyEnabled),
                      json::Field("IsInStandby", &T::IsInStandby),
                      json::Field("BatteryVolt", &T::BatteryVolt),
                      json::Field("BatteryHours", &T::BatteryHours)};
  }
};

// The decoder status record: the status and when it was taken.
struct Status : StatusData {
  date::Time DeviceTimeAtRequest;                                // the decoder's clock when asked
  date::Time Received;                                           // when the status arrived
  devices::ConnectionStatus ConnStatus = devices::Disconnected;  // connection state

  static constexpr auto JsonFields() {
    using T = Status;
    return std::tuple{
        json::Embed<StatusData>(), json::Field("DeviceTimeAtRequest", &T::DeviceTimeAtRequest),
        json::Field("Received", &T::Received), json::Field("ConnStatus", &T::ConnStatus)};
  }
};

// A decoder's "date;time" text (2024-05-01;10:11:12.345) as a point in time
// in loc (UTC when absent). The date counts months and days from 0 when the
// decoder has no calendar (0-0-0 is 0001-01-01); days roll over as calendar
// days in loc. A date that does not read is logged and stands as
// 0001-01-01 UTC; a bad time of day or a text without exactly one ";" fails.
errors::Result<date::Time> ParseTime(std::string_view text,
                                     std::optional<date::Location> loc = std::nullopt);

}  // namespace omnix::decoder
