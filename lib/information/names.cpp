// First names with the number of their known male and female bearers.

#include <algorithm>
#include <climits>
#include <mutex>
#include <shared_mutex>

#include "lib/helpers/filepath.h"
#include "lib/helpers/strconv.h"
#include "lib/helpers/syserr.h"
#include "lib/helpers/unicode.h"
#include "lib/helpers/utf8.h"
#include "lib/information/internal.h"
#include "lib/information/textfile.h"

namespace omnix::information {

namespace {

// How many names FrequentNames gives when no positive maximum is asked for.
constexpr int64_t kDefaultFrequentNames = 4;
// One side must outnumber the other more than this many times for a sure sex.
constexpr int64_t kSureSexRatio = 50;

int64_t parseCount(std::string_view s) {
  auto [n, err] = helpers::ParseInt(s, 10, 64);
  return err ? 0 : n;
}

// a + b, held at the int64 limits instead of overflowing.
int64_t addCounts(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return a > 0 ? INT64_MAX : INT64_MIN;
}

// A text that the file's line format cannot hold: it would split the record
// or start a new one.
bool breaksLineFormat(std::string_view s) {
  return s.find_first_of(";\r\n") != std::string_view::npos;
}

// The name with its first character upper-cased, the rest as it is.
std::string upperFirst(const std::string& s) {
  const helpers::utf8::Rune r = helpers::utf8::DecodeRune(s);
  if (r.size == 0 || (r.rune == helpers::utf8::kRuneError && r.size == 1)) return s;
  std::string out;
  helpers::utf8::AppendRune(out, helpers::ToUpperRune(r.rune));
  out.append(s, r.size);
  return out;
}

}  // namespace

// ---- File source ----------------------------------------------------------------

errors::Error namesFile::load() {
  {
    std::shared_lock<helpers::RWLock> lock(namesMux);
    if (names) return nullptr;
  }
  std::unique_lock<helpers::RWLock> lock(namesMux);
  if (names) return nullptr;
  auto [text, err] = ReadFileText(helpers::JoinPath(dir, kNamesFile));
  if (err) {
    // A missing file starts an empty list that the saving task creates. A
    // file that exists but cannot be read is tried again on the next call:
    // an empty list now would have the saving task overwrite it with only
    // the names learned since.
    if (errors::Is(err, helpers::ErrNotExist())) names.emplace();
    return err;
  }
  std::unordered_map<std::string, NameInfo> m;
  for (const std::string& line : SplitLines(text)) {
    const auto fields = SplitFields(line, ';');
    if (fields.size() < 3) continue;
    NameInfo info{std::string(fields[0]), parseCount(fields[1]), parseCount(fields[2])};
    m.insert_or_assign(helpers::ToUpper(fields[0]), std::move(info));
  }
  names = std::move(m);
  return nullptr;
}

GetNameResult namesFile::GetName(std::string_view name) {
  if (errors::Error err = load()) return {.info = {}, .found = false, .err = err};
  const std::string key = helpers::ToUpper(name);
  std::shared_lock<helpers::RWLock> lock(namesMux);
  auto it = names->find(key);
  if (it == names->end()) return {};
  return {.info = it->second, .found = true, .err = nullptr};
}

errors::Result<std::vector<std::string>> namesFile::FrequentNames(std::string_view prefix,
                                                                  int64_t maxNo) {
  if (errors::Error err = load()) return {{}, err};
  const std::string up = helpers::ToUpper(prefix);
  std::vector<std::pair<const std::string*, const NameInfo*>> hits;
  std::vector<std::string> out;
  std::shared_lock<helpers::RWLock> lock(namesMux);
  for (const auto& [key, info] : *names) {
    if (key.starts_with(up)) hits.emplace_back(&key, &info);
  }
  // Most bearers first; equal sums by name, so that the answer does not
  // depend on the map's order.
  auto sum = [](const NameInfo* i) { return static_cast<__int128>(i->CountM) + i->CountF; };
  std::sort(hits.begin(), hits.end(), [&](const auto& a, const auto& b) {
    const __int128 sa = sum(a.second), sb = sum(b.second);
    return sa != sb ? sa > sb : *a.first < *b.first;
  });
  const size_t keep = std::min<uint64_t>(hits.size(), static_cast<uint64_t>(maxNo));
  for (size_t i = 0; i < keep; ++i) out.push_back(hits[i].second->Name);
  return {std::move(out), nullptr};
}

errors::Error namesFile::UpdateName(const NameInfo& info) {
  if (errors::Error err = load()) return err;
  // Such a name could not be read back; it would corrupt the file instead.
  if (breaksLineFormat(info.Name)) return nullptr;
  std::unique_lock<helpers::RWLock> lock(namesMux);
  names->insert_or_assign(helpers::ToUpper(info.Name), info);
  namesUnsaved = true;
  return nullptr;
}

errors::Error namesFile::Save() {
  std::string data;
  {
    std::unique_lock<helpers::RWLock> lock(namesMux);
    // A change made from here on is written by the next pass.
    if (!names || !namesUnsaved) return nullptr;
    namesUnsaved = false;
    std::vector<const std::string*> keys;
    keys.reserve(names->size());
    for (const auto& [key, info] : *names) keys.push_back(&key);
    std::sort(keys.begin(), keys.end(), [](auto* a, auto* b) { return *a < *b; });
    for (const std::string* key : keys) {
      const NameInfo& info = names->at(*key);
      if (!data.empty()) data += "\r\n";
      data += info.Name;
      data += ';';
      data += std::to_string(info.CountM);
      data += ';';
      data += std::to_string(info.CountF);
    }
  }
  return WriteFileAtomic(helpers::JoinPath(dir, kNamesFile), data, kSavedFileMode);
}

// ---- Database source --------------------------------------------------------------

GetNameResult namesDB::GetName(std::string_view name) {
  const DBValue args[] = {helpers::ToLower(name)};
  auto [rows, err] = db->Query("SELECT Name, CountM, CountF FROM names WHERE Name=?", args);
  if (err) return {.info = {}, .found = false, .err = err};
  if (rows.rows.empty()) return {};
  NameInfo info;
  RowScanner s{rows, 0, nullptr};
  s.Text(0, info.Name);
  s.Int(1, info.CountM);
  s.Int(2, info.CountF);
  if (s.err) return {.info = {}, .found = false, .err = s.err};
  return {.info = std::move(info), .found = true, .err = nullptr};
}

errors::Result<std::vector<std::string>> namesDB::FrequentNames(std::string_view prefix,
                                                                int64_t maxNo) {
  const DBValue args[] = {helpers::ToLower(prefix) + "%", maxNo};
  auto [rows, err] = db->Query(
      "SELECT Name FROM names WHERE Name LIKE ? ORDER BY CountM+CountF DESC LIMIT ?", args);
  if (err) return {{}, err};
  std::vector<std::string> out;
  for (size_t r = 0; r < rows.rows.size(); ++r) {
    auto [name, scanErr] = ScanString(rows, r, 0);
    if (scanErr) return {{}, scanErr};
    out.push_back(std::move(name));
  }
  return {std::move(out), nullptr};
}

errors::Error namesDB::UpdateName(const NameInfo& info) {
  const DBValue args[] = {helpers::ToLower(info.Name), info.CountM, info.CountF, info.CountM,
                          info.CountF};
  return db
      ->Exec(
          "INSERT INTO names (Name, CountM, CountF) VALUES(?, ?, ?) ON DUPLICATE KEY UPDATE "
          "CountM=?, CountF=?",
          args)
      .err;
}

// ---- Public operations ---------------------------------------------------------------

GetNameResult GetName(std::string_view name) {
  NamesSource* src = CurrentSources().names.get();
  if (!src) return {.info = {}, .found = false, .err = ErrNotInitialized()};
  GetNameResult r = src->GetName(name);
  if (r.err || r.found) return r;

  // A double name that is not known itself: its first known part.
  std::string spaced(name);
  std::replace(spaced.begin(), spaced.end(), '-', ' ');
  const auto parts = SplitFields(spaced, ' ');
  if (parts.size() > 1) {
    for (std::string_view part : parts) {
      GetNameResult p = src->GetName(part);
      if (!p.err && p.found) return p;
    }
  }
  return {};
}

errors::Result<std::string> GetSex(std::string_view name, bool decide) {
  auto [info, found, err] = GetName(name);
  if (err) return {"", err};
  if (!found) return {"", nullptr};
  // In 128 bits: 50 times a count read from a file may not fit in 64.
  const __int128 m = info.CountM, f = info.CountF;
  if (m > kSureSexRatio * f) return {"m", nullptr};
  if (f > kSureSexRatio * m) return {"f", nullptr};
  if (m > 0 && f > 0) {
    if (decide) return {f < m ? "m" : "f", nullptr};
    return {f < m ? "m/f" : "f/m", nullptr};
  }
  return {"", nullptr};
}

errors::Error SetSex(std::string_view name, std::string_view sex) {
  if (name.empty() || name.find_first_of("0123456789") != std::string_view::npos) return nullptr;
  auto [info, found, err] = GetName(name);
  if (err) return err;
  NameInfo rec = found ? std::move(info) : NameInfo{std::string(name), 0, 0};
  if (sex == "f") {
    rec.CountF = addCounts(rec.CountF, 1);
  } else if (sex == "m") {
    rec.CountM = addCounts(rec.CountM, 1);
  }
  return CurrentSources().names->UpdateName(rec);
}

errors::Result<std::vector<std::string>> FrequentNames(std::string_view prefix, int64_t maxNo) {
  if (prefix.empty()) return {{}, nullptr};
  if (maxNo <= 0) maxNo = kDefaultFrequentNames;
  NamesSource* src = CurrentSources().names.get();
  if (!src) return {{}, ErrNotInitialized()};
  auto [list, err] = src->FrequentNames(prefix, maxNo);
  if (err) return {{}, err};
  for (std::string& n : list) n = upperFirst(n);
  return {std::move(list), nullptr};
}

errors::Result<int64_t> GetNameFrequency(std::string_view name) {
  auto [info, found, err] = GetName(name);
  if (err) return {0, err};
  if (!found) return {0, nullptr};
  return {addCounts(info.CountM, info.CountF), nullptr};
}

}  // namespace omnix::information
