#include "omnixserver/pkg/events/engine/fields/functions/agegraded/agegraded.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "lib/log/log.h"
#include "omnixserver/pkg/server/config/config.h"

namespace omnix::agegraded {

// The 2015 edition reads the table of the nearest distance however far it
// lies; the later ones give up beyond 999999 m. Its message keeps the
// misspelling that log readers of that edition search for.
const Edition kEdition2015{"AgeGraded2015", 99999999, true, "cound not load "};
const Edition kEdition2020{"AgeGraded2020", 999999, false, "could not load "};
const Edition kEdition2025{"AgeGraded2025", 999999, false, "could not load "};

namespace {

constexpr size_t kReservedEntries = 25;  // room for the usual number of distances

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    const size_t p = s.find(sep, start);
    if (p == std::string_view::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, p - start));
    start = p + 1;
  }
}

// A whole decimal number with an optional sign; 0 for anything else.
int64_t readInt(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  int64_t v = 0;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return 0;
  return v;
}

// A decimal floating-point number ("." as the point); 0 for anything else.
double readFloat(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  double v = 0;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return 0;
  return v;
}

}  // namespace

std::vector<Entry> ParseTable(std::string_view raw) {
  std::string text;
  text.reserve(raw.size());
  for (char c : raw) {
    if (c != '\r') text.push_back(c);
  }
  const std::vector<std::string_view> lines = split(text, '\n');
  std::vector<Entry> t;
  t.reserve(kReservedEntries);
  if (lines.size() < 2) return t;
  const std::vector<std::string_view> dist = split(lines[0], ';');
  const std::vector<std::string_view> oc = split(lines[1], ';');
  for (size_t j = 1; j < dist.size(); ++j) {
    Entry e;
    e.Distance = readInt(dist[j]);
    // A standards line shorter than the distances leaves the rest at 0.
    e.OC = j < oc.size() ? readInt(oc[j]) : 0;
    t.push_back(e);
  }
  for (size_t i = 2; i < lines.size(); ++i) {
    const std::vector<std::string_view> cells = split(lines[i], ';');
    if (cells.size() != dist.size()) continue;
    const int64_t age = readInt(cells[0]);
    if (age < 0 || age > kMaxAge) continue;
    for (size_t j = 1; j < cells.size(); ++j) {
      t[j - 1].Factors[static_cast<size_t>(age)] = readFloat(cells[j]);
    }
  }
  return t;
}

Tables::Tables(const Edition& edition, std::function<std::string()> dir)
    : edition_(edition), dir_(std::move(dir)) {}

void Tables::load() {
  const std::string dir = dir_ ? dir_() : std::string();
  const char* suffixes[2] = {"M.csv", "F.csv"};
  for (int s = 0; s < 2; ++s) {
    const std::string name = std::string(edition_.filePrefix) + suffixes[s];
    const std::filesystem::path path = std::filesystem::path(dir) / name;
    std::ifstream in(path, std::ios::binary);
    std::stringstream buf;
    if (in) buf << in.rdbuf();
    if (!in || in.bad()) {
      log::Info().Msg(std::string(edition_.failMsg) + name);
      continue;
    }
    values_[static_cast<size_t>(s)] = ParseTable(buf.str());
  }
}

const std::vector<Entry>* Tables::table(std::string_view sex) {
  std::call_once(loadOnce_, [this] { load(); });
  std::string up(sex);
  for (char& c : up) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (up == "F") return &values_[1];
  if (up == "M" || !edition_.strictSex) return &values_[0];
  return nullptr;
}

int Tables::nearest(const std::vector<Entry>& t, int64_t distance) const {
  int64_t limit = edition_.limit;
  int found = -1;
  for (size_t i = 0; i < t.size(); ++i) {
    const int64_t diff = std::llabs(t[i].Distance - distance);
    if (diff < limit) {
      found = static_cast<int>(i);
      if (diff == 0) break;
      limit = diff;
    }
  }
  return found;
}

double Tables::Factor(int64_t distance, std::string_view sex, int64_t age) {
  const std::vector<Entry>* t = table(sex);
  if (t == nullptr || age < 0 || age > kMaxAge) return 0;
  const int i = nearest(*t, distance);
  return i < 0 ? 0 : (*t)[static_cast<size_t>(i)].Factors[static_cast<size_t>(age)];
}

int64_t Tables::OC(int64_t distance, std::string_view sex) {
  const std::vector<Entry>* t = table(sex);
  if (t == nullptr) return 0;
  const int i = nearest(*t, distance);
  return i < 0 ? 0 : (*t)[static_cast<size_t>(i)].OC;
}

double Tables::Level(decimal::Decimal time, int64_t distance, std::string_view sex, int64_t age) {
  if (time.ToFloat64() <= 0) return 0;
  const double f = Factor(distance, sex, age);
  if (f <= 0) return 0;
  return static_cast<double>(OC(distance, sex)) / time.ToFloat64() / f;
}

namespace {
std::string workingDir() { return config::WorkingDir(); }
}  // namespace

Tables& Tables2015() {
  static Tables t(kEdition2015, workingDir);
  return t;
}
Tables& Tables2020() {
  static Tables t(kEdition2020, workingDir);
  return t;
}
Tables& Tables2025() {
  static Tables t(kEdition2025, workingDir);
  return t;
}

}  // namespace omnix::agegraded
