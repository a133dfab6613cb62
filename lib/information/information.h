// Reference data of both servers: countries, states, first names, cities and
// banks.
//
// One of the two initialisers chooses the back end once, at start-up, before
// any other call here:
//
//   if (auto err = information::InitWithDB(server, user, pass, "info")) ...
//   if (auto err = information::InitWithDir(resourceFolder)) ...
//
// InitWithDB reads everything from the MySQL/MariaDB database and writes what
// is learned there at once. InitWithDir reads the semicolon-separated files
// of the folder: "Countries.csv" and "States.csv" at once, "Names2.csv" and
// "Cities<ISO number>.csv" on first use, "Banks<ISO number>.csv" on every
// bank lookup; what is learned (first names with their sexes, ZIP/city
// pairs) is kept in memory and written back by a task that wakes every 60 s.
//
// All state is process-wide. Countries and states are loaded once and then
// only read; every function may be called from any thread. Before an
// initialiser has bound the sources, the country lookups find nothing and the
// other lookups return an error.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "lib/json/codec.h"
#include "lib/log/errors/errors.h"

namespace omnix::information {

// One country; shared and read-only once loaded.
struct Country {
  int64_t IsoNo = 0;             // ISO 3166-1 numeric code; the country's slot in the table
  std::string Alpha2;            // ISO 3166-1 alpha-2 code
  std::string Alpha3;            // ISO 3166-1 alpha-3 code
  std::string IOCName;           // IOC country code
  std::string UCIName;           // UCI country code
  std::string Name;              // default (fallback) name
  std::string DeciSep;           // decimal separator used in the country
  std::string AreaCode;          // telephone area code
  std::string Currency;          // currency code
  std::string CurrencyName;      // currency name
  std::string CurrencyFracName;  // name of the currency's fraction
  bool IsEU = false;             // member of the European Union
  // The name per language code (lower case, as columns are named); not in JSON.
  std::map<std::string, std::string> Translations;

  // The name in the language lang ("de", "de-AT"): its translation, else
  // for a "region-language" pair the translation of the second, then of the
  // first part, else Name.
  std::string GetCountryName(std::string_view lang) const;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field("IsoNo", &Country::IsoNo),
                      json::Field("Alpha2", &Country::Alpha2),
                      json::Field("Alpha3", &Country::Alpha3),
                      json::Field("IOCName", &Country::IOCName),
                      json::Field("UCIName", &Country::UCIName),
                      json::Field("Name", &Country::Name),
                      json::Field("DeciSep", &Country::DeciSep),
                      json::Field("AreaCode", &Country::AreaCode),
                      json::Field("Currency", &Country::Currency),
                      json::Field("CurrencyName", &Country::CurrencyName),
                      json::Field("CurrencyFracName", &Country::CurrencyFracName),
                      json::Field("IsEU", &Country::IsEU)};
  }
};

// A country for choice lists: its number and its name in one language.
struct CountrySimple {
  int64_t IsoNo = 0;  // ISO 3166-1 numeric code
  std::string Name;   // the name in the requested language

  static constexpr auto JsonFields() {
    return std::tuple{json::Field("IsoNo", &CountrySimple::IsoNo),
                      json::Field("Name", &CountrySimple::Name)};
  }
};

// One first name with the number of its known bearers.
struct NameInfo {
  std::string Name;    // spelled as stored
  int64_t CountM = 0;  // known male bearers
  int64_t CountF = 0;  // known female bearers

  static constexpr auto JsonFields() {
    return std::tuple{json::Field("Name", &NameInfo::Name),
                      json::Field("CountM", &NameInfo::CountM),
                      json::Field("CountF", &NameInfo::CountF)};
  }
};

// ---- Initialisation ----------------------------------------------------------

// Binds all sources to the database dbname on server ("host[:port]") and
// loads countries and states from it. A server that cannot be reached or
// refuses the login leaves the sources unbound; a failed country load is
// returned after the states were loaded ("error loading countries from db").
errors::Error InitWithDB(std::string_view server, std::string_view user, std::string_view pass,
                         std::string_view dbname);

// Binds all sources to the files of directory ("" = the current folder),
// loads countries and states and starts the task that saves learned names
// and cities. A missing "Countries.csv" is returned ("error loading
// countries from file"), everything else is bound all the same.
errors::Error InitWithDir(std::string_view directory);

// ---- Countries -----------------------------------------------------------------

struct FindCountryResult {
  std::shared_ptr<const Country> country;  // the country, or none
  bool found = false;                      // a country was found
};

// The first country (in ISO order) whose alpha-2 or alpha-3 code, name, IOC
// or UCI code, ISO number as decimal text or English name equals s without
// regard to case. Answers, misses included, are cached per exact text.
FindCountryResult FindCountry(std::string_view s);

// The country of the ISO number, or none.
std::shared_ptr<const Country> GetCountry(int64_t id);

// Copies of all countries in ascending ISO order.
std::vector<Country> GetCountries();

// Every country's number and name in lang, sorted by that name in German
// order without regard to case.
std::vector<CountrySimple> GetCountriesSorted(std::string_view lang);

// ---- First names -------------------------------------------------------------------

struct GetNameResult {
  NameInfo info;       // a copy of the record when found
  bool found = false;  // a record was found
  errors::Error err;   // a failure of the source
};

// The record of name; for a double name ("Anna-Maria", "Anna Maria") that is
// not known itself, the record of its first known part.
GetNameResult GetName(std::string_view name);

// The sex of name's bearers: "m" or "f" when one side outnumbers the other
// more than 50 times; else, with both known, the larger side first ("m/f",
// "f/m"), or with decide only the larger side; "" when nothing is known.
errors::Result<std::string> GetSex(std::string_view name, bool decide);

// Counts one more bearer of sex ("m" or "f") for name and stores the record.
// Names that are empty or hold a digit are ignored.
errors::Error SetSex(std::string_view name, std::string_view sex);

// Up to maxNo (4 when not positive) known names beginning with prefix,
// most frequent first, each with its first letter upper-cased.
errors::Result<std::vector<std::string>> FrequentNames(std::string_view prefix, int64_t maxNo);

// The number of known bearers of name, 0 when unknown.
errors::Result<int64_t> GetNameFrequency(std::string_view name);

// ---- Cities ------------------------------------------------------------------------

// The city names known for the ZIP in the country, most frequent first; only
// the imported ones when there are any.
errors::Result<std::vector<std::string>> GetCities(std::string_view zip, int64_t country);

// The most frequent city of the ZIP in the country, "" when none.
errors::Result<std::string> GetCity(std::string_view zip, int64_t country);

// The most frequent ZIP of the city in the country, "" when none.
errors::Result<std::string> GetZIP(std::string_view cityname, int64_t country);

// Learns that the ZIP belongs to the city in the country.
errors::Error SetZipAndCity(std::string_view zip, std::string_view city, int64_t countryID);

struct GetStateResult {
  std::string name;    // the state's name
  bool found = false;  // a known state was found
  errors::Error err;   // a failure of the cities source
};

// The state of the first city of the ZIP that has one (for the USA, 840, of
// the five-digit part of a ZIP+4).
GetStateResult GetStateByZIP(std::string_view zip, int64_t country);

// ---- Banks -------------------------------------------------------------------------

// The names of the banks with the branch number in the country.
errors::Result<std::vector<std::string>> GetBanks(std::string_view branchNo, int64_t country);

// The BIC of the bank of a German IBAN (given without blanks); "" when the
// IBAN is not German or the bank is unknown.
errors::Result<std::string> BICFromIBAN(std::string_view iban);

}  // namespace omnix::information
