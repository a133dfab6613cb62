// Cities by ZIP code, with how often each ZIP/city pair was seen.

#include <algorithm>
#include <mutex>

#include "lib/helpers/filepath.h"
#include "lib/helpers/strconv.h"
#include "lib/helpers/unicode.h"
#include "lib/information/internal.h"
#include "lib/information/textfile.h"

namespace omnix::information {

namespace {

// A learned pair's frequency stops growing here on the file back end, so that
// a wrong pair typed often cannot outweigh the right one for ever.
constexpr int64_t kMaxLearnedFrequency = 8;
// ISO number of the USA, whose ZIP+4 codes are looked up by their first part.
constexpr int64_t kUSA = 840;

int64_t parseNumber(std::string_view s) {
  auto [n, err] = helpers::ParseInt(s, 10, 64);
  return err ? 0 : n;
}

// See names.cpp: a text the line format cannot hold.
bool breaksLineFormat(std::string_view s) {
  return s.find_first_of(";\r\n") != std::string_view::npos;
}

// The entry with the highest frequency above 0 among those for which match
// holds; the first in list order on a tie.
template <class Match>
const cityInfo* mostFrequent(const std::vector<cityInfo>& items, Match match) {
  const cityInfo* best = nullptr;
  for (const cityInfo& c : items) {
    if (c.Frequency > 0 && match(c) && (!best || c.Frequency > best->Frequency)) best = &c;
  }
  return best;
}

}  // namespace

std::string CitiesFileName(int64_t country) { return "Cities" + std::to_string(country) + ".csv"; }

// ---- File source ----------------------------------------------------------------

errors::Result<countryCities*> citiesFile::getAllCitiesLocked(int64_t country) {
  cacheLastUse = Clock::now();
  if (!cache) cache.emplace();
  if (auto it = cache->find(country); it != cache->end()) return {&it->second, nullptr};

  // A file that cannot be read is not cached: the next call tries again.
  auto [text, err] = ReadFileText(helpers::JoinPath(dir, CitiesFileName(country)));
  if (err) return {nullptr, err};
  countryCities cc;
  for (const std::string& line : SplitLines(text)) {
    const auto f = SplitFields(line, ';');
    if (f.size() != 4) continue;
    cc.items.push_back(cityInfo{.StateID = parseNumber(f[0]),
                                .ZIP = std::string(f[1]),
                                .ZIPUC = helpers::ToUpper(f[1]),
                                .Name = std::string(f[2]),
                                .NameUC = helpers::ToUpper(f[2]),
                                .Frequency = parseNumber(f[3]),
                                .Imported = false});
  }
  return {&cache->emplace(country, std::move(cc)).first->second, nullptr};
}

errors::Result<std::vector<cityInfo>> citiesFile::GetCities(std::string_view zip, int64_t country) {
  const std::string zipUC = helpers::ToUpper(zip);
  std::unique_lock<helpers::RWLock> lock(cacheMux);
  auto [cc, err] = getAllCitiesLocked(country);
  if (err) return {{}, err};
  std::vector<cityInfo> out;
  for (const cityInfo& c : cc->items) {
    if (c.ZIPUC == zipUC) out.push_back(c);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const cityInfo& a, const cityInfo& b) { return a.Frequency > b.Frequency; });
  return {std::move(out), nullptr};
}

errors::Result<std::string> citiesFile::GetCity(std::string_view zip, int64_t country) {
  const std::string zipUC = helpers::ToUpper(zip);
  std::unique_lock<helpers::RWLock> lock(cacheMux);
  auto [cc, err] = getAllCitiesLocked(country);
  if (err) return {"", err};
  const cityInfo* best =
      mostFrequent(cc->items, [&](const cityInfo& c) { return c.ZIPUC == zipUC; });
  return {best ? best->Name : "", nullptr};
}

errors::Result<std::string> citiesFile::GetZIP(std::string_view cityname, int64_t country) {
  const std::string nameUC = helpers::ToUpper(cityname);
  std::unique_lock<helpers::RWLock> lock(cacheMux);
  auto [cc, err] = getAllCitiesLocked(country);
  if (err) return {"", err};
  const cityInfo* best =
      mostFrequent(cc->items, [&](const cityInfo& c) { return c.NameUC == nameUC; });
  return {best ? best->ZIP : "", nullptr};
}

errors::Error citiesFile::SetZipAndCity(std::string_view zip, std::string_view city,
                                        int64_t country) {
  // Such a pair could not be read back; it would corrupt the file instead.
  if (breaksLineFormat(zip) || breaksLineFormat(city)) return nullptr;
  const std::string zipUC = helpers::ToUpper(zip);
  const std::string cityUC = helpers::ToUpper(city);
  std::unique_lock<helpers::RWLock> lock(cacheMux);
  auto [cc, err] = getAllCitiesLocked(country);
  if (err) return err;
  if (std::find(cacheUnsaved.begin(), cacheUnsaved.end(), country) == cacheUnsaved.end()) {
    cacheUnsaved.push_back(country);
  }
  int64_t state = 0;
  for (cityInfo& c : cc->items) {
    if (c.ZIPUC != zipUC) continue;
    state = c.StateID;
    if (c.NameUC == cityUC) {
      // Raised by 2 and held at the limit, also when the file had more.
      c.Frequency =
          c.Frequency >= kMaxLearnedFrequency - 2 ? kMaxLearnedFrequency : c.Frequency + 2;
      return nullptr;
    }
  }
  cc->items.push_back(cityInfo{.StateID = state,
                               .ZIP = std::string(zip),
                               .ZIPUC = zipUC,
                               .Name = std::string(city),
                               .NameUC = cityUC,
                               .Frequency = state > 0 ? 2 : 1,
                               .Imported = false});
  return nullptr;
}

errors::Error citiesFile::Save() {
  std::unique_lock<helpers::RWLock> lock(cacheMux);
  for (int64_t country : cacheUnsaved) {
    if (!cache) break;
    auto it = cache->find(country);
    if (it == cache->end()) continue;  // dropped with the cache meanwhile
    std::string data;
    for (const cityInfo& c : it->second.items) {
      if (!data.empty()) data += "\r\n";
      data += std::to_string(c.StateID);
      data += ';';
      data += c.ZIP;
      data += ';';
      data += c.Name;
      data += ';';
      data += std::to_string(c.Frequency);
    }
    // The whole list stays: every country in it is written again next pass.
    if (errors::Error err = WriteFileAtomic(helpers::JoinPath(dir, CitiesFileName(country)), data,
                                            kSavedFileMode)) {
      return err;
    }
  }
  cacheUnsaved.clear();
  return nullptr;
}

void citiesFile::clearCityCache(Clock::time_point now) {
  std::unique_lock<helpers::RWLock> lock(cacheMux);
  if (cache && now - cacheLastUse > kCacheIdle) cache.reset();
}

// ---- Database source --------------------------------------------------------------

errors::Result<std::vector<cityInfo>> citiesDB::GetCities(std::string_view zip, int64_t country) {
  const DBValue args[] = {std::string(zip), country};
  auto [rows, err] = db->Query(
      "SELECT ZIP, Name, State, Frequency, Imported FROM cities WHERE ZIP=? AND Country=? ORDER "
      "BY Imported DESC, Frequency DESC",
      args);
  if (err) return {{}, err};
  std::vector<cityInfo> out;
  for (size_t r = 0; r < rows.rows.size(); ++r) {
    cityInfo c;
    RowScanner s{rows, r, nullptr};
    s.Text(0, c.ZIP);
    s.Text(1, c.Name);
    s.Int(2, c.StateID);
    s.Int(3, c.Frequency);
    s.Bool(4, c.Imported);
    if (s.err) return {{}, s.err};
    c.ZIPUC = helpers::ToUpper(c.ZIP);
    c.NameUC = helpers::ToUpper(c.Name);
    out.push_back(std::move(c));
  }
  return {std::move(out), nullptr};
}

namespace {
// The first column of the first row, "" when there is no row.
errors::Result<std::string> firstText(DB& db, std::string_view sql, std::span<const DBValue> args) {
  auto [rows, err] = db.Query(sql, args);
  if (err) return {"", err};
  if (rows.rows.empty()) return {"", nullptr};
  return ScanString(rows, 0, 0);
}
}  // namespace

errors::Result<std::string> citiesDB::GetCity(std::string_view zip, int64_t country) {
  const DBValue args[] = {std::string(zip), country};
  return firstText(*db,
                   "SELECT Name FROM cities WHERE ZIP=? AND Country=? ORDER BY Imported DESC, "
                   "Frequency DESC LIMIT 1",
                   args);
}

errors::Result<std::string> citiesDB::GetZIP(std::string_view cityname, int64_t country) {
  const DBValue args[] = {std::string(cityname), country};
  return firstText(
      *db, "SELECT ZIP FROM cities WHERE Name=? AND Country=? ORDER BY Frequency DESC LIMIT 1",
      args);
}

errors::Error citiesDB::SetZipAndCity(std::string_view zip, std::string_view city,
                                      int64_t country) {
  const DBValue update[] = {std::string(zip), std::string(city), country};
  auto [changed, err] = db->Exec(
      "UPDATE cities SET Frequency=Frequency+1 WHERE ZIP=? AND Name=? AND Country=?", update);
  if (err) return err;
  if (changed > 0) return nullptr;

  auto [known, getErr] = GetCities(zip, country);
  if (getErr) return getErr;
  const int64_t state = known.empty() ? 0 : known.front().StateID;
  const int64_t frequency = known.empty() ? 1 : 2;
  const DBValue insert[] = {country, std::string(zip), std::string(city), state, frequency};
  return db
      ->Exec("INSERT INTO cities (Country, ZIP, Name, State, Frequency) VALUES(?, ?, ?, ?, ?) ",
             insert)
      .err;
}

// ---- Public operations ---------------------------------------------------------------

errors::Result<std::vector<std::string>> GetCities(std::string_view zip, int64_t country) {
  if (zip.empty()) return {{}, nullptr};
  CitiesSource* src = CurrentSources().cities.get();
  if (!src) return {{}, ErrNotInitialized()};
  auto [entries, err] = src->GetCities(zip, country);
  if (err) return {{}, err};
  const bool anyImported =
      std::any_of(entries.begin(), entries.end(), [](const cityInfo& c) { return c.Imported; });
  std::vector<std::string> out;
  for (cityInfo& c : entries) {
    if (!anyImported || c.Imported) out.push_back(std::move(c.Name));
  }
  return {std::move(out), nullptr};
}

errors::Result<std::string> GetCity(std::string_view zip, int64_t country) {
  if (zip.empty()) return {"", nullptr};
  CitiesSource* src = CurrentSources().cities.get();
  if (!src) return {"", ErrNotInitialized()};
  return src->GetCity(zip, country);
}

errors::Result<std::string> GetZIP(std::string_view cityname, int64_t country) {
  if (cityname.empty()) return {"", nullptr};
  CitiesSource* src = CurrentSources().cities.get();
  if (!src) return {"", ErrNotInitialized()};
  return src->GetZIP(cityname, country);
}

errors::Error SetZipAndCity(std::string_view zip, std::string_view city, int64_t countryID) {
  if (zip.empty() || city.empty() || countryID <= 0) return nullptr;
  CitiesSource* src = CurrentSources().cities.get();
  if (!src) return ErrNotInitialized();
  return src->SetZipAndCity(zip, city, countryID);
}

GetStateResult GetStateByZIP(std::string_view zip, int64_t country) {
  if (zip.empty()) return {};
  const Sources& s = CurrentSources();
  if (!s.cities || !s.states) return {.name = "", .found = false, .err = ErrNotInitialized()};
  if (country == kUSA) zip = zip.substr(0, zip.find('-'));
  auto [entries, err] = s.cities->GetCities(zip, country);
  if (err) return {.name = "", .found = false, .err = err};
  for (const cityInfo& c : entries) {
    if (c.StateID == 0) continue;
    auto [name, known] = s.states->GetStateNameByID(c.StateID);
    return {.name = std::move(name), .found = known, .err = nullptr};
  }
  return {};
}

}  // namespace omnix::information
