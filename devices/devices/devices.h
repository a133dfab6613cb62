// Values that every record of a timing device shares: the connection state
// and the atomic cell that holds it, the device type, durations that travel as
// seconds, GPS positions with their quality flag, the interfaces through which
// positions and statuses are reached without knowing the device kind, and the
// record of one file stored on a device.
//
// The records travel as JSON (inside the device proxy's status lists and
// detections, and on to the browser), so several of these values have a JSON
// form of their own for the codec of lib/json.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "lib/json/codec.h"
#include "lib/log/entry.h"
#include "lib/log/errors/errors.h"
#include "model/date/time.h"

namespace omnix::devices {

// The connection state of a device. The numbers are those of the device
// proxy's connection status, so a value from the proxy is taken over as it is.
using ConnectionStatus = int8_t;

inline constexpr ConnectionStatus Disconnected = 0;   // no connection to the device
inline constexpr ConnectionStatus Connected = 1;      // connected
inline constexpr ConnectionStatus BadConnection = 2;  // connected, but poorly

// A cell holding a ConnectionStatus that one task changes while others read
// it. The word is 64 bits wide and unbounded (Increase past BadConnection
// gives 3); reads give its lowest 8 bits.
class ConnStatus {
 public:
  ConnStatus() = default;
  explicit ConnStatus(ConnectionStatus s) : v_(s) {}

  void Set(ConnectionStatus s) { v_.store(s); }
  ConnectionStatus Get() const { return Low(v_.load()); }
  // Adds 1 and gives the new status.
  ConnectionStatus Increase() { return Low(v_.fetch_add(1) + 1); }
  // Subtracts 1 and gives the new status.
  ConnectionStatus Decrease() { return Low(v_.fetch_sub(1) - 1); }
  // Stores s and gives the status it replaced.
  ConnectionStatus Swap(ConnectionStatus s) { return Low(v_.exchange(s)); }
  // The current status as a JSON number.
  std::string MarshalJSON() const { return std::to_string(int{Get()}); }

 private:
  static ConnectionStatus Low(int64_t v) {
    return static_cast<ConnectionStatus>(static_cast<uint8_t>(static_cast<uint64_t>(v) & 0xFF));
  }

  std::atomic<int64_t> v_{0};  // the status, sign-extended
};

// The kind of a device, as the drivers report it.
using DeviceType = std::string;

inline constexpr std::string_view DeviceTypeDecoder = "Decoder";  // LAN decoder reached directly
inline constexpr std::string_view DeviceTypeOnlineDecoder = "OnlineDecoder";  // through the proxy
inline constexpr std::string_view DeviceTypeZephra = "Zephra";                // Zephra device
inline constexpr std::string_view DeviceTypeZephraOnline = "ZephraOnline";    // Zephra online
inline constexpr std::string_view DeviceTypeRoamlet = "Roamlet";              // GPS tracker
inline constexpr std::string_view DeviceTypeTagReaderMK2 = "TagReaderMK2";    // tag reader
inline constexpr std::string_view DeviceTypeUSBTimingBox = "USBTimingBox";    // USB timing box
inline constexpr std::string_view DeviceTypeManagementBox = "ManagementBox";  // management box

// The binary form of a device type: the bytes of its text.
inline std::vector<uint8_t> MarshalBinary(const DeviceType& t) {
  return std::vector<uint8_t>(t.begin(), t.end());
}

// A span of time that travels as seconds with three decimals.
struct Duration {
  int64_t ns = 0;  // the span, nanoseconds

  Duration() = default;
  explicit Duration(int64_t nanoseconds) : ns(nanoseconds) {}
  explicit Duration(std::chrono::nanoseconds d) : ns(d.count()) {}

  std::chrono::nanoseconds Chrono() const { return std::chrono::nanoseconds(ns); }
  // Seconds: whole seconds plus the remaining nanoseconds / 10^9.
  double Decimal() const;
  // Whole seconds, truncated toward zero.
  int64_t Int() const { return ns / 1'000'000'000; }
  // Hours, minutes and seconds ("01:02:03.500"); the sign rides on the hours,
  // so a negative span under an hour shows none.
  std::string String() const;
  // Seconds with exactly three decimals, a bare JSON number.
  std::string MarshalJSON() const;
  // Reads a JSON number of seconds, kept to the nanosecond. Anything else (a
  // string, null, a number out of range) fails and leaves the duration as it was.
  errors::Error UnmarshalJSON(std::string_view raw);

  bool operator==(const Duration&) const = default;
};

// One letter on the quality of a position, or 0 for none.
struct PositionFlag {
  char letter = 0;  // one of the letters below, or 0

  bool operator==(const PositionFlag&) const = default;
  // The letter as a JSON string; "" for none.
  std::string MarshalJSON() const;
  // Takes the first character inside the quotes; the empty string keeps the
  // flag as it was.
  errors::Error UnmarshalJSON(std::string_view raw);
};

inline constexpr PositionFlag PositionUnknown{'U'};     // the position is not known
inline constexpr PositionFlag PositionStationary{'S'};  // the device stands still
inline constexpr PositionFlag PositionMoving{'M'};      // the device moves
inline constexpr PositionFlag PositionInaccurate{'X'};  // the position is inaccurate
inline constexpr PositionFlag PositionTraveling{'T'};   // the device is travelling

// Anything that has a position. Its CoordsString is also what the log writes
// for a position field.
class Coordinates : public log::Coords {
 public:
  virtual double GetLatitude() const = 0;
  virtual double GetLongitude() const = 0;
};

// A GPS position. Latitude and longitude both 0 mean that no coordinates are
// known.
struct Position : Coordinates {
  PositionFlag Flag;     // quality of the position
  double Latitude = 0;   // degrees, north positive
  double Longitude = 0;  // degrees, east positive
  int64_t Altitude = 0;  // as the device reports it; 0 = not given

  Position() = default;
  Position(PositionFlag flag, double lat, double lon, int64_t alt = 0)
      : Flag(flag), Latitude(lat), Longitude(lon), Altitude(alt) {}
  Position(const Position&) = default;
  Position& operator=(const Position&) = default;

  double GetLatitude() const override { return Latitude; }
  double GetLongitude() const override { return Longitude; }
  // "47.5,11.25": latitude and longitude in their shortest plain form.
  std::string CoordsString() const override;
  // Flag letter, then ",lat,lon" when coordinates are known and ",alt" when
  // the altitude is given ("M,47.5,11.25,520").
  std::string ToString() const;
  // Haversine distance on a sphere of 6371 km, in kilometres; 0 when the
  // other position is missing (null).
  double GreatCircleDistance(const Coordinates* other) const;

  bool operator==(const Position& o) const {
    return Flag == o.Flag && Latitude == o.Latitude && Longitude == o.Longitude &&
           Altitude == o.Altitude;
  }

  static constexpr auto JsonFields() {
    using T = Position;
    return std::tuple{json::Field("Flag", &T::Flag), json::Field("Latitude", &T::Latitude),
                      json::Field("Longitude", &T::Longitude),
                      json::Field("Altitude", &T::Altitude)};
  }
};

// A position that may be missing, as records that hold one by reference pass
// it: a missing one reads as 0, 0, writes "0,0" and is 0 km from anything.
class PositionRef final : public Coordinates {
 public:
  explicit PositionRef(const Position* p) : p_(p) {}
  const Position* Get() const { return p_; }
  double GetLatitude() const override { return p_ ? p_->Latitude : 0; }
  double GetLongitude() const override { return p_ ? p_->Longitude : 0; }
  std::string CoordsString() const override { return p_ ? p_->CoordsString() : "0,0"; }
  double GreatCircleDistance(const Coordinates* other) const {
    return p_ ? p_->GreatCircleDistance(other) : 0;
  }

 private:
  const Position* p_;  // the position; null when missing
};

// The status record of any device kind.
class StatusData {
 public:
  virtual ~StatusData() = default;
  virtual std::string DeviceID() const = 0;
  virtual devices::DeviceType DeviceType() const = 0;

 protected:
  StatusData() = default;
  StatusData(const StatusData&) = default;
  StatusData& operator=(const StatusData&) = default;
};

// One file (one recording session) stored on a device.
struct File {
  int64_t Customer = 0;          // customer number that owns the device
  std::string DeviceID;          // ID of the device
  int64_t FileNumber = 0;        // number of the file on the device
  int64_t Count = 0;             // number of detections in the file
  date::Time Created;            // when the file was started
  bool CountWasMissing = false;  // the count was not delivered with the file

  bool operator==(const File& o) const {
    return Customer == o.Customer && DeviceID == o.DeviceID && FileNumber == o.FileNumber &&
           Count == o.Count && Created.Equal(o.Created) && CountWasMissing == o.CountWasMissing;
  }

  static constexpr auto JsonFields() {
    using T = File;
    return std::tuple{json::Field("Customer", &T::Customer),
                      json::Field("DeviceID", &T::DeviceID),
                      json::Field("FileNumber", &T::FileNumber),
                      json::Field("Count", &T::Count),
                      json::Field("Created", &T::Created),
                      json::Field("CountWasMissing", &T::CountWasMissing)};
  }
};

// The shortest plain decimal text that reads back as f, never with an
// exponent (8 is "8", 1e-7 is "0.0000001").
std::string PlainFloat(double f);

}  // namespace omnix::devices
