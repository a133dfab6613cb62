// The client of the maker's information service: checks of bank accounts and
// the geolocation of postal addresses. It sends no credentials, so its
// requests carry an empty Authorization header. On failure a call gives no
// record, only the error of the data-service client.
#pragma once

#include <string>
#include <string_view>
#include <tuple>

#include "data/base/basedata.h"
#include "data/base/genapi/genapi.h"
#include "lib/json/codec.h"
#include "model/date/time.h"

namespace omnix::data::infoapi {

// The outcome of a bank account check.
struct BankCheckResult {
  bool Result = false;  // the account passed the check
  std::string Error;    // the service's reason when it did not

  static constexpr auto JsonFields() {
    return std::tuple{json::Field("Result", &BankCheckResult::Result),
                      json::Field("Error", &BankCheckResult::Error)};
  }
};

// The box around a located address, in degrees.
struct GeoLocationBounds {
  double Longitude1 = 0;  // first corner's longitude
  double Latitude1 = 0;   // first corner's latitude
  double Longitude2 = 0;  // second corner's longitude
  double Latitude2 = 0;   // second corner's latitude

  static constexpr auto JsonFields() {
    using T = GeoLocationBounds;
    return std::tuple{
        json::Field("Longitude1", &T::Longitude1), json::Field("Latitude1", &T::Latitude1),
        json::Field("Longitude2", &T::Longitude2), json::Field("Latitude2", &T::Latitude2)};
  }
};

// Where an address lies.
struct GeoLocation {
  double Latitude = 0;         // degrees
  double Longitude = 0;        // degrees
  std::string TimezoneName;    // zone name, such as "Europe/Berlin"
  int64_t TimezoneOffset = 0;  // the zone's offset, the service's unit
  GeoLocationBounds Bounds;    // the box around the place
  date::Time TimeStamp;        // when the service located it
  std::string Source;          // where the location comes from

  static constexpr auto JsonFields() {
    using T = GeoLocation;
    return std::tuple{json::Field("Latitude", &T::Latitude),
                      json::Field("Longitude", &T::Longitude),
                      json::Field("TimezoneName", &T::TimezoneName),
                      json::Field("TimezoneOffset", &T::TimezoneOffset),
                      json::Field("Bounds", &T::Bounds),
                      json::Field("TimeStamp", &T::TimeStamp),
                      json::Field("Source", &T::Source)};
  }
};

// The base address of the information service until SetDefaultServer names
// another; a reserved domain that reaches nobody.
inline constexpr std::string_view kDefaultServer = "https://info.omnix.invalid";
std::string DefaultServer();
void SetDefaultServer(std::string server);

class PublicAPI : public genapi::API {
 public:
  using genapi::API::API;

  // GET "/banking/checkSEPA" with "iban" and "bic".
  errors::Result<BankCheckResult> BankingCheckSEPA(std::string_view iban,
                                                   std::string_view bic) const;
  // GET "/banking/checkIBAN" with "iban".
  errors::Result<BankCheckResult> BankingCheckIBAN(std::string_view iban) const;
  // GET "/banking/checkBIC" with "bic".
  errors::Result<BankCheckResult> BankingCheckBIC(std::string_view bic) const;
  // GET "/geolocateValidated" with every field of the address under its name,
  // empty ones too.
  errors::Result<GeoLocation> GeoLocationValidated(const basedata::Address& a) const;
};

// A client at DefaultServer without credentials. Never fails.
PublicAPI NewPublicAPI();

}  // namespace omnix::data::infoapi
