// Records shared by the data-service clients: a postal address and the error
// report of an event.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "lib/json/codec.h"
#include "model/date/time.h"

namespace omnix::basedata {

// A postal address.
struct Address {
  std::string Company;    // company name
  std::string FirstName;  // first name
  std::string LastName;   // last name
  std::string Street;     // street and number
  std::string Street2;    // second street line
  std::string ZIP;        // postal code
  std::string State;      // state or province
  std::string City;       // city
  int64_t Country = 0;    // numeric country code
  std::string VATID;      // VAT identification number
  std::string EORI;       // EORI number

  // The address as lines joined by "\n": the company when there is one; a
  // name line ("FirstName LastName", trimmed) when there is a first name, or
  // a last name other than the company; the street, always; then "City,
  // State ZIP" when there is a state, else "ZIP City". Street2, country and
  // the tax numbers are not part of it.
  std::string Format() const;
  // Removes white space from both ends of every text field.
  void TrimSpace();

  static constexpr auto JsonFields() {
    using T = Address;
    return std::tuple{
        json::Field("Company", &T::Company),   json::Field("FirstName", &T::FirstName),
        json::Field("LastName", &T::LastName), json::Field("Street", &T::Street),
        json::Field("Street2", &T::Street2),   json::Field("ZIP", &T::ZIP),
        json::Field("State", &T::State),       json::Field("City", &T::City),
        json::Field("Country", &T::Country),   json::Field("VATID", &T::VATID),
        json::Field("EORI", &T::EORI)};
  }
};

// An error of an event, reported to the main data service.
struct EventErrorReport {
  date::Time Timestamp;  // when it happened; RFC 3339 with the fraction digits needed
  std::string Context;   // what was being done
  std::string Error;     // the error text

  static constexpr auto JsonFields() {
    return std::tuple{json::Field("Timestamp", &EventErrorReport::Timestamp),
                      json::Field("Context", &EventErrorReport::Context),
                      json::Field("Error", &EventErrorReport::Error)};
  }
};

}  // namespace omnix::basedata
