// The country table: loaded once from "Countries.csv" or the table
// "countries", then only read.

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "lib/helpers/filepath.h"
#include "lib/helpers/strconv.h"
#include "lib/helpers/unicode.h"
#include "lib/information/internal.h"
#include "lib/information/textfile.h"

namespace omnix::information {

namespace {

// Room for every country of ISO 3166-1.
constexpr size_t kCountriesReserve = 250;

// Hashes std::string and std::string_view alike, so that the cache is asked
// with the caller's text without copying it.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

using CountryTable = std::vector<std::shared_ptr<const Country>>;
using AnswerMap = std::unordered_map<std::string, int64_t, TextHash, std::equal_to<>>;

// The table, indexed by ISO number; empty slots hold null, slot 0 always.
// Written only by the loaders, which run before any lookup.
CountryTable countries;

// Counts the changes of the table: a thread's copies (below) made under
// another count are stale.
std::atomic<uint64_t> tableGeneration{0};

// FindCountry's answers: exact input text -> slot (0 = no country).
AnswerMap findCache;
helpers::RWLock findCacheMux;  // guards findCache

// Answers a thread keeps at most; beyond, it starts afresh (the shared cache
// still holds them all).
constexpr size_t kThreadAnswersMax = 4096;

// What each thread keeps of the table and of FindCountry's answers, so that
// a repeated text is answered without any lock or write that other threads
// share: a shared lock, or the reference count of one country, is a write to
// memory every thread touches, and with several threads asking at once those
// writes cost many times the lookup itself.
struct ThreadCopy {
  uint64_t generation = ~uint64_t{0};  // tableGeneration the copies were made under
  AnswerMap answers;                   // texts this thread asked, and their slots
  // The table, held through a reference count of this thread's own: the
  // countries handed out share it, never the count of a country itself.
  std::shared_ptr<const CountryTable> table;

  // The country of the slot, kept alive by this thread's copy of the table.
  FindCountryResult Result(int64_t slot) const {
    if (slot <= 0 || static_cast<size_t>(slot) >= table->size()) return {};
    const Country* c = (*table)[static_cast<size_t>(slot)].get();
    if (c == nullptr) return {};
    return {std::shared_ptr<const Country>(table, c), true};
  }
};

// This thread's copies, renewed when the table has changed since they were made.
ThreadCopy& threadCopy() {
  thread_local ThreadCopy copy;
  const uint64_t generation = tableGeneration.load(std::memory_order_acquire);
  if (copy.generation != generation) {
    copy.answers.clear();
    copy.table = std::make_shared<const CountryTable>(countries);
    copy.generation = generation;
  }
  return copy;
}

// A new table in place of the old one; the find cache starts empty.
void setTable(CountryTable table) {
  countries = std::move(table);
  {
    std::unique_lock<helpers::RWLock> lock(findCacheMux);
    findCache = {};
  }
  tableGeneration.fetch_add(1, std::memory_order_acq_rel);
}

void resetTable() { setTable({}); }

// Puts the country into its slot; a number that is not positive or beyond
// the ISO range drops it.
void putCountry(std::vector<std::shared_ptr<const Country>>& table, Country&& c) {
  if (c.IsoNo <= 0 || c.IsoNo > kMaxIsoNo) return;
  const auto slot = static_cast<size_t>(c.IsoNo);
  if (table.size() <= slot) table.resize(slot + 1);
  table[slot] = std::make_shared<const Country>(std::move(c));
}

// Sets the field that the column (lower-cased name) names; other columns are
// translations under translationKey.
void setColumn(Country& c, std::string_view column, const std::string& translationKey,
               std::string value) {
  if (column == "isono") {
    auto [n, err] = helpers::ParseInt(value, 10, 64);
    c.IsoNo = err ? 0 : n;
  } else if (column == "isoalpha2") {
    c.Alpha2 = std::move(value);
  } else if (column == "isoalpha3") {
    c.Alpha3 = std::move(value);
  } else if (column == "ioccode") {
    c.IOCName = std::move(value);
  } else if (column == "ucicode") {
    c.UCIName = std::move(value);
  } else if (column == "name") {
    c.Name = std::move(value);
  } else if (column == "decisep") {
    c.DeciSep = std::move(value);
  } else if (column == "areacode") {
    c.AreaCode = std::move(value);
  } else if (column == "currency") {
    c.Currency = std::move(value);
  } else if (column == "currencyname") {
    c.CurrencyName = std::move(value);
  } else if (column == "currencyfracname") {
    c.CurrencyFracName = std::move(value);
  } else if (column == "eu") {
    c.IsEU = value == "1";
  } else if (column == "used" || column == "forwardts") {
    // bookkeeping of the data's maintainers
  } else {
    c.Translations[translationKey] = std::move(value);
  }
}

// One leading, then one trailing double quote removed where present.
std::string_view trimQuotes(std::string_view s) {
  if (!s.empty() && s.front() == '"') s.remove_prefix(1);
  if (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return s;
}

}  // namespace

errors::Error loadCountriesFromFile(std::string_view dir) {
  resetTable();
  auto [text, err] = ReadFileText(helpers::JoinPath(dir, kCountriesFile));
  if (err) return err;

  const std::vector<std::string> lines = SplitLines(text);
  std::vector<std::string> header;
  for (std::string_view raw : SplitFields(lines[0], ';')) {
    std::string col = helpers::ToLower(raw);
    if (col.size() > 1) col = std::string(trimQuotes(col));
    header.push_back(std::move(col));
  }

  std::vector<std::shared_ptr<const Country>> table;
  table.reserve(kCountriesReserve);
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string_view> fields = SplitFields(lines[i], ';');
    if (fields.size() < header.size()) continue;
    Country c;
    for (size_t col = 0; col < header.size(); ++col) {
      // A bare value of one character is ignored: such values are quoted.
      if (fields[col].size() < 2) continue;
      setColumn(c, header[col], header[col], std::string(trimQuotes(fields[col])));
    }
    putCountry(table, std::move(c));
  }
  setTable(std::move(table));
  return nullptr;
}

errors::Error loadCountriesFromDB(DB& db) {
  resetTable();
  auto [rows, err] = db.Query("SELECT * FROM countries", {});
  if (err) return err;

  std::vector<std::string> lowerColumns;
  for (const std::string& col : rows.columns) lowerColumns.push_back(helpers::ToLower(col));

  std::vector<std::shared_ptr<const Country>> table;
  table.reserve(kCountriesReserve);
  for (size_t r = 0; r < rows.rows.size(); ++r) {
    Country c;
    for (size_t col = 0; col < rows.columns.size(); ++col) {
      auto [value, scanErr] = ScanString(rows, r, col);
      if (scanErr) {
        setTable(std::move(table));  // the countries read so far stay
        return scanErr;
      }
      setColumn(c, lowerColumns[col], rows.columns[col], std::move(value));
    }
    putCountry(table, std::move(c));
  }
  setTable(std::move(table));
  return nullptr;
}

std::string Country::GetCountryName(std::string_view lang) const {
  const std::string l = helpers::ToLower(lang);
  if (auto it = Translations.find(l); it != Translations.end()) return it->second;
  const size_t dash = l.find('-');
  if (dash != std::string::npos && l.find('-', dash + 1) == std::string::npos) {
    if (auto it = Translations.find(l.substr(dash + 1)); it != Translations.end()) {
      return it->second;
    }
    if (auto it = Translations.find(l.substr(0, dash)); it != Translations.end()) {
      return it->second;
    }
  }
  return Name;
}

FindCountryResult FindCountry(std::string_view s) {
  if (s.empty()) return {};
  ThreadCopy& mine = threadCopy();
  if (auto it = mine.answers.find(s); it != mine.answers.end()) return mine.Result(it->second);
  if (mine.answers.size() >= kThreadAnswersMax) mine.answers.clear();

  {
    std::shared_lock<helpers::RWLock> lock(findCacheMux);
    if (auto it = findCache.find(s); it != findCache.end()) {
      const int64_t slot = it->second;
      lock.unlock();
      mine.answers.emplace(std::string(s), slot);
      return mine.Result(slot);
    }
  }

  const CountryTable& table = *mine.table;
  const std::string lower = helpers::ToLower(s);
  int64_t found = 0;
  for (size_t slot = 1; slot < table.size() && found == 0; ++slot) {
    const Country* c = table[slot].get();
    if (!c) continue;
    auto en = c->Translations.find("en");
    if (lower == helpers::ToLower(c->Alpha2) || lower == helpers::ToLower(c->Alpha3) ||
        lower == helpers::ToLower(c->Name) || lower == helpers::ToLower(c->IOCName) ||
        lower == helpers::ToLower(c->UCIName) || lower == std::to_string(c->IsoNo) ||
        (en != c->Translations.end() && lower == helpers::ToLower(en->second))) {
      found = static_cast<int64_t>(slot);
    }
  }
  {
    std::unique_lock<helpers::RWLock> lock(findCacheMux);
    findCache.insert_or_assign(std::string(s), found);
  }
  mine.answers.emplace(std::string(s), found);
  return mine.Result(found);
}

std::shared_ptr<const Country> GetCountry(int64_t id) {
  if (id < 0 || static_cast<uint64_t>(id) >= countries.size()) return nullptr;
  return countries[static_cast<size_t>(id)];
}

std::vector<Country> GetCountries() {
  std::vector<Country> out;
  out.reserve(kCountriesReserve);
  for (const auto& c : countries) {
    if (c) out.push_back(*c);
  }
  return out;
}

std::vector<CountrySimple> GetCountriesSorted(std::string_view lang) {
  std::vector<CountrySimple> out;
  out.reserve(kCountriesReserve);
  for (const auto& c : countries) {
    if (c) out.push_back({c->IsoNo, c->GetCountryName(lang)});
  }
  const GermanOrder order;
  std::sort(out.begin(), out.end(),
            [&](const CountrySimple& a, const CountrySimple& b) { return order(a.Name, b.Name); });
  return out;
}

namespace detail {
// Forgets the table (tests).
void resetCountries() { resetTable(); }
// Number of cached FindCountry answers (tests).
size_t findCacheSize() {
  std::shared_lock<helpers::RWLock> lock(findCacheMux);
  return findCache.size();
}
}  // namespace detail

}  // namespace omnix::information
