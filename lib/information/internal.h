// The sources behind the public functions of information.h: each kind of
// data has one contract with a file and a database implementation, and the
// package keeps the sources in use. Only this package and its tests include
// this header.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lib/helpers/rwlock.h"
#include "lib/information/information.h"
#include "lib/information/mariadb.h"
#include "lib/log/errors/errors.h"

namespace omnix::information {

// ---- Files of the file back end ----------------------------------------------------

inline constexpr std::string_view kCountriesFile = "Countries.csv";
inline constexpr std::string_view kStatesFile = "States.csv";
inline constexpr std::string_view kNamesFile = "Names2.csv";

// "Cities276.csv": the cities file of a country.
std::string CitiesFileName(int64_t country);
// "Banks276.csv": the banks file of a country.
std::string BanksFileName(int64_t country);

// Mode of the files the saving task writes, before the umask; never writable
// for everyone.
inline constexpr unsigned kSavedFileMode = 0777;

// ---- Countries -----------------------------------------------------------------------

// The highest ISO 3166-1 number: the codes have three digits. The table is
// indexed by number, so a larger one would only make it huge; such rows are
// dropped.
inline constexpr int64_t kMaxIsoNo = 999;

errors::Error loadCountriesFromFile(std::string_view dir);
errors::Error loadCountriesFromDB(DB& db);

// ---- States ----------------------------------------------------------------------------

class StatesSource {
 public:
  virtual ~StatesSource() = default;
  virtual errors::Error Load() = 0;
  // The state's name and whether the number is known.
  virtual std::pair<std::string, bool> GetStateNameByID(int64_t id) const = 0;
};

class statesFile final : public StatesSource {
 public:
  explicit statesFile(std::string dir) : dir(std::move(dir)) {}
  errors::Error Load() override;
  std::pair<std::string, bool> GetStateNameByID(int64_t id) const override;

 private:
  std::string dir;                                       // the folder of "States.csv"
  std::optional<std::map<int64_t, std::string>> states;  // number -> name; none when unread
};

class statesDB final : public StatesSource {
 public:
  explicit statesDB(std::shared_ptr<DB> db) : db(std::move(db)) {}
  errors::Error Load() override;
  std::pair<std::string, bool> GetStateNameByID(int64_t id) const override;

 private:
  std::shared_ptr<DB> db;                                // the shared database handle
  std::optional<std::map<int64_t, std::string>> states;  // number -> name; none when unread
};

// ---- Cities ----------------------------------------------------------------------------

// One ZIP/city pair.
struct cityInfo {
  int64_t StateID = 0;    // state number, 0 = no state
  std::string ZIP;        // as stored
  std::string ZIPUC;      // ZIP in upper case
  std::string Name;       // city name as stored
  std::string NameUC;     // name in upper case
  int64_t Frequency = 0;  // how often the pair was seen
  bool Imported = false;  // from an imported official list (database only)
};

// The cached entries of one country.
struct countryCities {
  std::vector<cityInfo> items;  // in file order, learned pairs appended
};

class CitiesSource {
 public:
  virtual ~CitiesSource() = default;
  virtual errors::Result<std::vector<cityInfo>> GetCities(std::string_view zip,
                                                          int64_t country) = 0;
  virtual errors::Result<std::string> GetCity(std::string_view zip, int64_t country) = 0;
  virtual errors::Result<std::string> GetZIP(std::string_view cityname, int64_t country) = 0;
  virtual errors::Error SetZipAndCity(std::string_view zip, std::string_view city,
                                      int64_t country) = 0;
};

class citiesFile final : public CitiesSource {
 public:
  using Clock = std::chrono::steady_clock;
  // Idle time after which the whole cache is dropped.
  static constexpr std::chrono::seconds kCacheIdle{300};

  explicit citiesFile(std::string dir) : dir(std::move(dir)) {}
  errors::Result<std::vector<cityInfo>> GetCities(std::string_view zip, int64_t country) override;
  errors::Result<std::string> GetCity(std::string_view zip, int64_t country) override;
  errors::Result<std::string> GetZIP(std::string_view cityname, int64_t country) override;
  errors::Error SetZipAndCity(std::string_view zip, std::string_view city,
                              int64_t country) override;

  // Writes the files of the countries with unsaved changes (saving task).
  errors::Error Save();
  // Drops the whole cache when it was last used more than kCacheIdle before now.
  void clearCityCache(Clock::time_point now);

 private:
  // The country's entries, read from its file when not cached; the caller
  // holds cacheMux exclusively.
  errors::Result<countryCities*> getAllCitiesLocked(int64_t country);

  std::string dir;  // the folder of the cities files
  // ISO number -> entries; none until first use and after the cache was dropped.
  std::optional<std::map<int64_t, countryCities>> cache;
  helpers::RWLock cacheMux;           // guards every member below dir
  Clock::time_point cacheLastUse;     // last lookup or change
  std::vector<int64_t> cacheUnsaved;  // countries with unsaved changes, in order of change
};

class citiesDB final : public CitiesSource {
 public:
  explicit citiesDB(std::shared_ptr<DB> db) : db(std::move(db)) {}
  errors::Result<std::vector<cityInfo>> GetCities(std::string_view zip, int64_t country) override;
  errors::Result<std::string> GetCity(std::string_view zip, int64_t country) override;
  errors::Result<std::string> GetZIP(std::string_view cityname, int64_t country) override;
  errors::Error SetZipAndCity(std::string_view zip, std::string_view city,
                              int64_t country) override;

 private:
  std::shared_ptr<DB> db;  // the shared database handle
};

// ---- First names ---------------------------------------------------------------------

class NamesSource {
 public:
  virtual ~NamesSource() = default;
  virtual errors::Result<std::vector<std::string>> FrequentNames(std::string_view prefix,
                                                                 int64_t maxNo) = 0;
  virtual GetNameResult GetName(std::string_view name) = 0;
  virtual errors::Error UpdateName(const NameInfo& info) = 0;
};

class namesFile final : public NamesSource {
 public:
  explicit namesFile(std::string dir) : dir(std::move(dir)) {}
  errors::Result<std::vector<std::string>> FrequentNames(std::string_view prefix,
                                                         int64_t maxNo) override;
  GetNameResult GetName(std::string_view name) override;
  errors::Error UpdateName(const NameInfo& info) override;

  // Writes "Names2.csv" when a record changed since the last save (saving task).
  errors::Error Save();

 private:
  errors::Error load();

  std::string dir;  // the folder of "Names2.csv"
  // Upper-case name -> record; none until read.
  std::optional<std::unordered_map<std::string, NameInfo>> names;
  helpers::RWLock namesMux;   // guards names and namesUnsaved
  bool namesUnsaved = false;  // a record was stored and not yet written
};

class namesDB final : public NamesSource {
 public:
  explicit namesDB(std::shared_ptr<DB> db) : db(std::move(db)) {}
  errors::Result<std::vector<std::string>> FrequentNames(std::string_view prefix,
                                                         int64_t maxNo) override;
  GetNameResult GetName(std::string_view name) override;
  errors::Error UpdateName(const NameInfo& info) override;

 private:
  std::shared_ptr<DB> db;  // the shared database handle
};

// ---- Banks -----------------------------------------------------------------------------

class BanksSource {
 public:
  virtual ~BanksSource() = default;
  virtual errors::Result<std::string> BICFromIBAN(std::string_view iban) = 0;
  virtual errors::Result<std::vector<std::string>> GetBanks(std::string_view branchNo,
                                                            int64_t country) = 0;
};

class banksFile final : public BanksSource {
 public:
  // The longest line of a banks file; a longer one ends the reading.
  static constexpr size_t kMaxLine = 64 * 1024;

  explicit banksFile(std::string dir) : dir(std::move(dir)) {}
  errors::Result<std::string> BICFromIBAN(std::string_view iban) override;
  errors::Result<std::vector<std::string>> GetBanks(std::string_view branchNo,
                                                    int64_t country) override;

 private:
  std::string dir;  // the folder of the banks files
};

class banksDB final : public BanksSource {
 public:
  explicit banksDB(std::shared_ptr<DB> db) : db(std::move(db)) {}
  errors::Result<std::string> BICFromIBAN(std::string_view iban) override;
  errors::Result<std::vector<std::string>> GetBanks(std::string_view branchNo,
                                                    int64_t country) override;

 private:
  std::shared_ptr<DB> db;  // the shared database handle
};

// ---- Package state -------------------------------------------------------------------

// The sources in use, bound together by one initialiser.
struct Sources {
  std::shared_ptr<StatesSource> states;  // state names
  std::shared_ptr<CitiesSource> cities;  // ZIP/city pairs
  std::shared_ptr<NamesSource> names;    // first names
  std::shared_ptr<BanksSource> banks;    // banks
};

// The bound sources; all empty before an initialiser bound them.
const Sources& CurrentSources();

// The error of a lookup made before an initialiser bound the sources.
errors::Error ErrNotInitialized();

// The German order of texts that ignores letter case (accents count). Made
// per sort: one instance is not shared between threads.
class GermanOrder {
 public:
  GermanOrder();
  ~GermanOrder();
  GermanOrder(const GermanOrder&) = delete;
  GermanOrder& operator=(const GermanOrder&) = delete;
  // Whether a orders before b.
  bool operator()(std::string_view a, std::string_view b) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;  // the ICU collator
};

// One pass of the saving task, after its pause: names, then cities, then
// the cache expiry measured at now.
void SavePass(namesFile& names, citiesFile& cities, citiesFile::Clock::time_point now);

namespace detail {
// Forgets the country table and the find cache.
void resetCountries();
// The number of texts whose FindCountry answer is cached.
size_t findCacheSize();
}  // namespace detail

// For tests: stops the saving task and forgets sources, countries and
// states, as before any initialiser.
void ResetForTesting();

}  // namespace omnix::information
