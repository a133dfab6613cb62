// Zones of the time facility on Howard Hinnant's date/tz, which reads the
// machine's zoneinfo files.
//
// date/tz knows the transitions listed in a zoneinfo file. Newer files list
// them only up to a point (2037 at most) and describe every later year by a
// POSIX TZ rule in the file's footer ("CET-1CEST,M3.5.0,M10.5.0/3"); date/tz
// ignores that footer and would keep the last offset forever, so the footer is
// read here and rules the instants after the last listed transition.

#include <date/tz.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

#include "model/date/civil.h"
#include "model/date/time.h"

namespace omnix::date {

namespace {

constexpr int64_t kMinSec = std::numeric_limits<int64_t>::min();
constexpr int64_t kMaxSec = std::numeric_limits<int64_t>::max();

// date/tz answers for years -32767 to 32767 only; instants outside are looked
// up at these bounds (no zone has changes that far out).
constexpr int64_t kTzLowestQuery = -1'000'000'000'000;  // about year -29700
constexpr int64_t kTzHighestQuery = 900'000'000'000;    // about year 30500

// The footer rule is evaluated up to this second (about year 31 million);
// further out the period of that year answers, which keeps the arithmetic of
// day numbers far inside 64 bits.
constexpr int64_t kFooterHighestQuery = 1'000'000'000'000'000;

// Where the machine's zoneinfo files are (the directory date/tz reads).
constexpr const char* kZoneInfoDir = "/usr/share/zoneinfo/";

// A zoneinfo file's footer is one line; anything longer is no valid footer.
constexpr size_t kMaxFooterLength = 256;

// A rule day of a POSIX TZ text: Jn, n or Mm.w.d, with the time of day.
struct RuleDay {
  char kind = 'M';  // 'J': day 1-365 without Feb 29; 'N': day 0-365; 'M': month.week.weekday
  int day = 0;      // J/N: the day; M: weekday 0 (Sunday) to 6
  int week = 0;     // M: 1 to 5, 5 is the last
  int month = 0;    // M: 1 to 12
  int time = 7200;  // seconds after local midnight (may be negative or past 24 h)
};

// A POSIX TZ text of a zoneinfo footer.
struct PosixTz {
  std::string stdAbbrev;  // standard time abbreviation
  int stdOffset = 0;      // seconds east of UTC
  bool hasDst = false;    // a daylight-saving time follows
  std::string dstAbbrev;  // daylight-saving abbreviation
  int dstOffset = 0;      // seconds east of UTC
  RuleDay start;          // change to daylight-saving time (in standard time)
  RuleDay end;            // change back (in daylight-saving time)
};

class PosixParser {
 public:
  explicit PosixParser(std::string_view s) : s_(s) {}

  std::optional<PosixTz> Parse() {
    PosixTz tz;
    if (!Abbrev(tz.stdAbbrev)) return std::nullopt;
    auto off = Offset();
    if (!off) return std::nullopt;
    tz.stdOffset = -*off;  // POSIX offsets count west of UTC
    if (pos_ == s_.size()) return tz;
    if (!Abbrev(tz.dstAbbrev)) return std::nullopt;
    tz.hasDst = true;
    tz.dstOffset = tz.stdOffset + 3600;
    if (pos_ < s_.size() && s_[pos_] != ',') {
      auto dst = Offset();
      if (!dst) return std::nullopt;
      tz.dstOffset = -*dst;
    }
    // A footer with daylight-saving time always states its rules.
    if (!Eat(',') || !Rule(tz.start) || !Eat(',') || !Rule(tz.end)) return std::nullopt;
    if (pos_ != s_.size()) return std::nullopt;
    return tz;
  }

 private:
  bool Eat(char c) {
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  bool Abbrev(std::string& out) {
    if (Eat('<')) {
      size_t close = s_.find('>', pos_);
      if (close == std::string_view::npos) return false;
      out = std::string(s_.substr(pos_, close - pos_));
      pos_ = close + 1;
      return out.size() >= 3;
    }
    size_t begin = pos_;
    while (pos_ < s_.size() &&
           ((s_[pos_] >= 'A' && s_[pos_] <= 'Z') || (s_[pos_] >= 'a' && s_[pos_] <= 'z'))) {
      ++pos_;
    }
    out = std::string(s_.substr(begin, pos_ - begin));
    return out.size() >= 3;
  }

  std::optional<int> Number(int max) {
    int n = 0;
    size_t begin = pos_;
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
      n = n * 10 + (s_[pos_] - '0');
      if (n > max) return std::nullopt;
      ++pos_;
    }
    if (pos_ == begin) return std::nullopt;
    return n;
  }

  // [+-]hh[:mm[:ss]] in seconds; hours up to 167 as RFC 8536 allows.
  std::optional<int> Offset() {
    int sign = 1;
    if (Eat('-')) {
      sign = -1;
    } else {
      Eat('+');
    }
    auto h = Number(167);
    if (!h) return std::nullopt;
    int secs = *h * 3600;
    if (Eat(':')) {
      auto m = Number(59);
      if (!m) return std::nullopt;
      secs += *m * 60;
      if (Eat(':')) {
        auto s = Number(59);
        if (!s) return std::nullopt;
        secs += *s;
      }
    }
    return sign * secs;
  }

  bool Rule(RuleDay& r) {
    if (Eat('J')) {
      auto d = Number(365);
      if (!d || *d < 1) return false;
      r.kind = 'J';
      r.day = *d;
    } else if (Eat('M')) {
      auto m = Number(12);
      if (!m || *m < 1 || !Eat('.')) return false;
      auto w = Number(5);
      if (!w || *w < 1 || !Eat('.')) return false;
      auto d = Number(6);
      if (!d) return false;
      r.kind = 'M';
      r.month = *m;
      r.week = *w;
      r.day = *d;
    } else {
      auto d = Number(365);
      if (!d) return false;
      r.kind = 'N';
      r.day = *d;
    }
    r.time = 7200;
    if (Eat('/')) {
      auto t = Offset();
      if (!t) return false;
      r.time = *t;
    }
    return true;
  }

  std::string_view s_;
  size_t pos_ = 0;
};

// The Unix second at which a rule day of year y happens, given the offset in
// effect just before it.
int64_t RuleInstant(const RuleDay& r, int64_t y, int offsetBefore) {
  int64_t yearStart = civil::DaysFromCivil(y, 1, 1);
  int64_t day = 0;
  switch (r.kind) {
    case 'J':
      day = r.day - 1;
      if (civil::IsLeap(y) && r.day >= 60) ++day;
      break;
    case 'N':
      day = r.day;
      break;
    default: {
      int64_t first = civil::DaysFromCivil(y, r.month, 1);
      int dom = (r.day - civil::WeekdayOfDays(first) + 7) % 7 + (r.week - 1) * 7;
      while (dom >= civil::DaysIn(y, r.month)) dom -= 7;
      day = first - yearStart + dom;
      break;
    }
  }
  return (yearStart + day) * civil::kSecondsPerDay + r.time - offsetBefore;
}

// The last line of a zoneinfo file (version 2 and later), without newlines.
std::optional<PosixTz> ReadFooter(const std::string& zoneName) {
  std::ifstream in(kZoneInfoDir + zoneName, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (data.size() < 5 || data.compare(0, 4, "TZif") != 0 || data[4] < '2') return std::nullopt;
  if (data.back() != '\n') return std::nullopt;
  size_t open = data.rfind('\n', data.size() - 2);
  if (open == std::string::npos) return std::nullopt;
  std::string_view footer(data.data() + open + 1, data.size() - open - 2);
  if (footer.empty() || footer.size() > kMaxFooterLength) return std::nullopt;
  return PosixParser(footer).Parse();
}

}  // namespace

namespace detail {

// An interned zone; never freed.
struct Zone {
  std::string name;                       // Location::String
  const ::date::time_zone* tz = nullptr;  // IANA zone; nullptr for a fixed zone
  int offset = 0;                         // fixed zone: seconds east of UTC
  std::optional<PosixTz> footer;          // IANA zone: the rule after lastListed
  int64_t lastListed = kMaxSec;           // IANA zone: Unix second of the last listed change

  static Location Wrap(const Zone* z) { return Location(z); }

  static std::unique_ptr<Zone> MakeTz(std::string name, const ::date::time_zone* tz) {
    auto z = std::make_unique<Zone>();
    z->name = std::move(name);
    z->tz = tz;
    auto last = tz->get_info(::date::sys_seconds{std::chrono::seconds{kTzHighestQuery}});
    z->footer = ReadFooter(tz->name());
    if (z->footer) {
      z->lastListed = last.begin.time_since_epoch().count();
      if (z->lastListed <= kTzLowestQuery) z->lastListed = kMinSec;  // a zone without changes
    }
    return z;
  }

  ZonePeriod LookupTz(int64_t sec) const {
    if (footer && sec >= lastListed) return LookupFooter(sec);
    int64_t q = std::clamp(sec, kTzLowestQuery, kTzHighestQuery);
    auto info = tz->get_info(::date::sys_seconds{std::chrono::seconds{q}});
    ZonePeriod p;
    p.abbrev = info.abbrev;
    p.offset = static_cast<int>(info.offset.count());
    p.isDST = info.save.count() != 0;
    p.start = info.begin.time_since_epoch().count();
    p.end = info.end.time_since_epoch().count();
    if (p.start <= kTzLowestQuery) p.start = kMinSec;
    if (p.end > kTzHighestQuery) p.end = kMaxSec;
    return p;
  }

  ZonePeriod LookupFooter(int64_t sec) const {
    const PosixTz& f = *footer;
    if (!f.hasDst) {
      return ZonePeriod{f.stdAbbrev, f.stdOffset, false, lastListed, kMaxSec};
    }
    int64_t q = std::min(sec, kFooterHighestQuery);
    int64_t y = civil::CivilFromDays(civil::FloorDiv(q + f.stdOffset, civil::kSecondsPerDay)).year;
    // The changes of the year before, this year and the next, in order; the
    // period is bounded by the last change at or before the second and the
    // next change after it.
    struct Change {
      int64_t at;  // Unix second
      bool toDst;  // daylight-saving time begins
    };
    std::array<Change, 6> changes{};
    size_t n = 0;
    for (int64_t yy = y - 1; yy <= y + 1; ++yy) {
      changes[n++] = {RuleInstant(f.start, yy, f.stdOffset), true};
      changes[n++] = {RuleInstant(f.end, yy, f.dstOffset), false};
    }
    std::sort(changes.begin(), changes.end(),
              [](const Change& a, const Change& b) { return a.at < b.at; });
    bool dst = !changes[0].toDst;  // the state before the first change
    int64_t start = kMinSec;
    int64_t end = kMaxSec;
    for (const Change& c : changes) {
      if (c.at <= q) {
        dst = c.toDst;
        start = c.at;
      } else {
        end = c.at;
        break;
      }
    }
    if (sec > kFooterHighestQuery) end = kMaxSec;
    start = std::max(start, lastListed);
    if (dst) return ZonePeriod{f.dstAbbrev, f.dstOffset, true, start, end};
    return ZonePeriod{f.stdAbbrev, f.stdOffset, false, start, end};
  }
};

}  // namespace detail

namespace {

using detail::Zone;

// Every zone ever handed out; the maps own them for the whole process.
struct Registry {
  std::mutex mu;
  std::map<std::string, std::unique_ptr<Zone>, std::less<>> named;     // by requested name
  std::map<const ::date::time_zone*, std::unique_ptr<Zone>> locals;    // Local, by zone
  std::map<std::pair<std::string, int>, std::unique_ptr<Zone>> fixed;  // by name and offset

  // Local as last resolved, and the TZ value it was resolved from.
  bool localResolved = false;
  bool localTzSet = false;
  std::string localTz;
  Location local;
};

Registry& Reg() {
  static Registry* r = new Registry;  // never destroyed: instants may outlive static destructors
  return *r;
}

// Nameless fixed zones of whole-minute offsets up to this far from UTC are
// kept in a table read without a lock: every parsed RFC 3339 offset needs one.
constexpr int kFastOffsetMinutes = 26 * 60;
std::atomic<const Zone*> gFastFixed[2 * kFastOffsetMinutes + 1];

// Named fixed zones are interned by name; names can come from parsed texts
// (a layout with MST), so their number is bounded. Past the bound a zone
// keeps its offset but loses its name.
constexpr size_t kMaxNamedFixedZones = 4096;

const Zone* InternFixed(std::string_view name, int offset) {
  Registry& r = Reg();
  std::lock_guard lock(r.mu);
  auto key = std::make_pair(std::string(name), offset);
  auto it = r.fixed.find(key);
  if (it != r.fixed.end()) return it->second.get();
  if (!name.empty() && r.fixed.size() >= kMaxNamedFixedZones) {
    key.first.clear();
    it = r.fixed.find(key);
    if (it != r.fixed.end()) return it->second.get();
  }
  auto z = std::make_unique<Zone>();
  z->name = key.first;
  z->offset = offset;
  const Zone* p = z.get();
  r.fixed.emplace(std::move(key), std::move(z));
  return p;
}

const ::date::time_zone* FindTz(std::string_view name) {
  try {
    return ::date::locate_zone(name);
  } catch (...) {  // unknown name or no zone database: both mean "no such zone"
    return nullptr;
  }
}

// The machine's zone as TZ (or its absence) names it; nullptr means UTC.
const ::date::time_zone* ResolveLocalTz(const char* tz) {
  if (tz == nullptr) {
    try {
      return ::date::current_zone();
    } catch (...) {  // no /etc/localtime: UTC, as the C library does
      return nullptr;
    }
  }
  std::string_view v(tz);
  if (!v.empty() && v[0] == ':') v.remove_prefix(1);
  if (v.empty() || v == "UTC") return nullptr;
  if (v[0] == '/') {
    std::string_view dir(kZoneInfoDir);
    if (v == "/etc/localtime") return ResolveLocalTz(nullptr);
    if (v.substr(0, dir.size()) != dir) return nullptr;  // no other files are read
    v.remove_prefix(dir.size());
  }
  return FindTz(v);
}

}  // namespace

// ---- Location -------------------------------------------------------------

Location Location::Local() {
  const char* tz = std::getenv("TZ");
  Registry& r = Reg();
  {
    std::lock_guard lock(r.mu);
    if (r.localResolved && r.localTzSet == (tz != nullptr) && (tz == nullptr || r.localTz == tz)) {
      return r.local;
    }
  }
  const ::date::time_zone* z = ResolveLocalTz(tz);  // outside the lock: may read files
  std::unique_ptr<Zone> made;
  if (z != nullptr) made = Zone::MakeTz("Local", z);
  std::lock_guard lock(r.mu);
  Location loc;
  if (z != nullptr) {
    auto it = r.locals.find(z);
    if (it == r.locals.end()) it = r.locals.emplace(z, std::move(made)).first;
    loc = Zone::Wrap(it->second.get());
  }
  r.localResolved = true;
  r.localTzSet = tz != nullptr;
  r.localTz = tz != nullptr ? tz : "";
  r.local = loc;
  return loc;
}

std::string_view Location::String() const {
  return zone_ == nullptr ? std::string_view("UTC") : std::string_view(zone_->name);
}

ZonePeriod Location::Lookup(int64_t unixSec) const {
  if (zone_ == nullptr) return ZonePeriod{"UTC", 0, false, kMinSec, kMaxSec};
  if (zone_->tz == nullptr) return ZonePeriod{zone_->name, zone_->offset, false, kMinSec, kMaxSec};
  return zone_->LookupTz(unixSec);
}

int Location::OffsetAt(int64_t unixSec) const {
  if (zone_ == nullptr) return 0;
  if (zone_->tz == nullptr) return zone_->offset;
  return zone_->LookupTz(unixSec).offset;
}

int64_t Location::FromWall(int64_t wallSec) const {
  if (zone_ == nullptr) return wallSec;
  if (zone_->tz == nullptr) return civil::WrapAdd(wallSec, -zone_->offset);
  // Offsets stay far below a day, so for walls this far inside the range the
  // arithmetic below cannot overflow; beyond it no zone has changes anyway.
  constexpr int64_t kLimit = kMaxSec / 2;
  if (wallSec > kLimit || wallSec < -kLimit) {
    return civil::WrapAdd(wallSec, -OffsetAt(wallSec));
  }
  // The periods around the wall clock taken as a UTC second: any instant with
  // that wall clock lies in one of them, because offsets are below a day and
  // zone periods are longer than two days.
  ZonePeriod mid = Lookup(wallSec);
  std::array<ZonePeriod, 3> near{mid, mid, mid};
  if (mid.start != kMinSec) near[0] = Lookup(mid.start - 1);
  if (mid.end != kMaxSec) near[2] = Lookup(mid.end);
  // The earliest instant whose wall clock matches (in an overlap: the first).
  std::optional<int64_t> best;
  for (const ZonePeriod& p : near) {
    int64_t u = wallSec - p.offset;
    if (u >= p.start && (p.end == kMaxSec || u < p.end) && (!best || u < *best)) best = u;
  }
  if (best) return *best;
  // A gap: the wall clock jumps over it at a change; read it with the offset
  // in effect before that change.
  for (size_t i = 0; i + 1 < near.size(); ++i) {
    const ZonePeriod& before = near[i];
    const ZonePeriod& after = near[i + 1];
    if (before.end == kMaxSec || before.end != after.start) continue;
    int64_t change = before.end;
    if (wallSec >= change + before.offset && wallSec < change + after.offset) {
      return wallSec - before.offset;
    }
  }
  return wallSec - mid.offset;
}

std::optional<int> Location::LookupAbbrev(std::string_view abbrev, int64_t unixSec) const {
  if (zone_ == nullptr) {
    if (abbrev == "UTC") return 0;
    return std::nullopt;
  }
  if (zone_->tz == nullptr) {
    if (abbrev == zone_->name) return zone_->offset;
    return std::nullopt;
  }
  // The zones in use around that time: half a year apart covers a summer and
  // a winter period.
  constexpr int64_t kHalfYear = 183 * civil::kSecondsPerDay;
  std::array<ZonePeriod, 3> near{Lookup(unixSec), Lookup(civil::WrapAdd(unixSec, -kHalfYear)),
                                 Lookup(civil::WrapAdd(unixSec, kHalfYear))};
  // First a zone of that name that was in effect at the time the text means
  // when read with its offset; otherwise any zone of that name.
  for (const ZonePeriod& p : near) {
    if (p.abbrev != abbrev) continue;
    ZonePeriod at = Lookup(civil::WrapAdd(unixSec, -p.offset));
    if (at.abbrev == abbrev) return at.offset;
  }
  for (const ZonePeriod& p : near) {
    if (p.abbrev == abbrev) return p.offset;
  }
  return std::nullopt;
}

errors::Result<Location> LoadLocation(std::string_view name) {
  if (name.empty() || name == "UTC") return {Location::UTC(), nullptr};
  if (name == "Local") return {Location::Local(), nullptr};
  // Names are looked up in the zone database, never opened as paths; still
  // refuse anything that looks like one.
  if (name.find("..") != std::string_view::npos || name[0] == '/' || name[0] == '\\') {
    return {Location::UTC(), errors::New("time: invalid location name")};
  }
  Registry& r = Reg();
  {
    std::lock_guard lock(r.mu);
    auto it = r.named.find(name);
    if (it != r.named.end()) return {Zone::Wrap(it->second.get()), nullptr};
  }
  const ::date::time_zone* tz = FindTz(name);
  if (tz == nullptr) {
    return {Location::UTC(), errors::New("unknown time zone " + std::string(name))};
  }
  auto made = Zone::MakeTz(std::string(name), tz);
  std::lock_guard lock(r.mu);
  auto it = r.named.find(name);
  if (it == r.named.end()) it = r.named.emplace(std::string(name), std::move(made)).first;
  return {Zone::Wrap(it->second.get()), nullptr};
}

Location FixedZone(std::string_view name, int offset) {
  if (name.empty() && offset % 60 == 0 && offset / 60 >= -kFastOffsetMinutes &&
      offset / 60 <= kFastOffsetMinutes) {
    std::atomic<const Zone*>& slot = gFastFixed[offset / 60 + kFastOffsetMinutes];
    const Zone* z = slot.load(std::memory_order_acquire);
    if (z == nullptr) {
      z = InternFixed(name, offset);
      slot.store(z, std::memory_order_release);
    }
    return Zone::Wrap(z);
  }
  return Zone::Wrap(InternFixed(name, offset));
}

}  // namespace omnix::date
