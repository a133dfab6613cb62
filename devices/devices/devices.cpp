#include "devices/devices/devices.h"

#include <charconv>
#include <cmath>
#include <numbers>

#include "lib/helpers/format/format.h"
#include "lib/helpers/strconv_float.h"

namespace omnix::devices {

namespace {

constexpr int64_t kSecond = 1'000'000'000;
constexpr int64_t kMinute = 60 * kSecond;
constexpr int64_t kHour = 60 * kMinute;

// The earth's mean radius in km, which the distances of the timing side use.
constexpr double kEarthRadiusKm = 6371;

}  // namespace

double Duration::Decimal() const {
  return static_cast<double>(ns / kSecond) + static_cast<double>(ns % kSecond) / 1e9;
}

std::string Duration::String() const {
  // INT64_MIN has no absolute value; its unsigned magnitude is exact.
  const uint64_t a = ns < 0 ? 0 - static_cast<uint64_t>(ns) : static_cast<uint64_t>(ns);
  const int64_t factor = ns < 0 ? -1 : 1;
  const auto hours = static_cast<int64_t>(a / kHour);
  const auto minutes = static_cast<int64_t>(a / kMinute) - hours * 60;
  const double abs = static_cast<double>(a / kSecond) + static_cast<double>(a % kSecond) / 1e9;
  const double seconds = abs - static_cast<double>(hours * 3600 + minutes * 60);
  return helpers::Sprintf("%02d:%02d:%06.3f", factor * hours, minutes, seconds);
}

std::string Duration::MarshalJSON() const { return helpers::Sprintf("%.3f", Decimal()); }

errors::Error Duration::UnmarshalJSON(std::string_view raw) {
  auto [f, err] = helpers::ParseFloat(raw);
  if (err) return errors::Wrap(err);
  // Kept to the nanosecond, so that a written duration reads back as it was;
  // a span beyond the nanosecond range does not fit.
  const double nanos = std::round(f * 1e9);
  if (!(std::fabs(nanos) < 9.2e18)) {
    return errors::New("duration out of range: " + std::string(raw));
  }
  ns = static_cast<int64_t>(nanos);
  return nullptr;
}

std::string PositionFlag::MarshalJSON() const {
  if (letter == 0) return "\"\"";
  std::string out;
  json::AppendString(out, std::string_view(&letter, 1));
  return out;
}

errors::Error PositionFlag::UnmarshalJSON(std::string_view raw) {
  if (raw.size() >= 3) letter = raw[1];
  return nullptr;
}

std::string PlainFloat(double f) {
  char buf[400];  // the longest plain form of a double has 330 characters
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed);
  if (ec != std::errc()) return helpers::Sprintf("%v", f);  // NaN and infinities
  return std::string(buf, end);
}

std::string Position::CoordsString() const {
  return PlainFloat(Latitude) + "," + PlainFloat(Longitude);
}

std::string Position::ToString() const {
  std::string s;
  if (Flag.letter != 0) s.push_back(Flag.letter);
  if (Latitude == 0 && Longitude == 0) return s;
  s += ",";
  s += CoordsString();
  if (Altitude != 0) {
    s += ",";
    s += std::to_string(Altitude);
  }
  return s;
}

double Position::GreatCircleDistance(const Coordinates* other) const {
  if (other == nullptr) return 0;
  if (const auto* ref = dynamic_cast<const PositionRef*>(other); ref && ref->Get() == nullptr) {
    return 0;
  }
  constexpr double rad = std::numbers::pi / 180;
  const double lat1 = Latitude * rad;
  const double lon1 = Longitude * rad;
  const double lat2 = other->GetLatitude() * rad;
  const double lon2 = other->GetLongitude() * rad;
  const double dLat = lat2 - lat1;
  const double dLon = lon2 - lon1;
  const double a = std::pow(std::sin(dLat / 2), 2) +
                   std::cos(lat1) * std::cos(lat2) * std::pow(std::sin(dLon / 2), 2);
  const double c = 2 * std::atan2(std::sqrt(a), std::sqrt(1 - a));
  return kEarthRadiusKm * c;
}

}  // namespace omnix::devices
