// Instants: calendar fields, arithmetic and the binary form.

#include "model/date/time.h"

#include <limits>

#include "model/date/civil.h"

namespace omnix::date {

namespace {

constexpr int64_t kNanosPerSecond = 1'000'000'000;
constexpr int64_t kDuration64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kDuration64Min = std::numeric_limits<int64_t>::min();

// Length of the binary form: version, seconds, nanoseconds, zone kind, offset.
constexpr size_t kBinaryLength = 1 + 8 + 4 + 1 + 4;
constexpr uint8_t kBinaryVersion = 1;

using Int128 = __int128;

// hi and lo normalised so that 0 <= lo < base, carrying into hi.
void Norm(Int128& hi, Int128& lo, Int128 base) {
  Int128 q = lo / base;
  Int128 r = lo % base;
  if (r < 0) {
    r += base;
    --q;
  }
  hi += q;
  lo = r;
}

// Day number of y-m-d for a year far outside int64 days (only during
// normalisation; the result is cut to 64 bits afterwards).
Int128 DaysFromCivil128(Int128 y, int m, int d) {
  y -= m <= 2;
  Int128 era = (y >= 0 ? y : y - 399) / 400;
  Int128 yoe = y - era * 400;
  Int128 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  Int128 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int64_t ToInt64Wrapped(Int128 v) {
  return static_cast<int64_t>(static_cast<uint64_t>(static_cast<unsigned __int128>(v)));
}

void PutBig(std::string& b, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

uint64_t GetBig(std::string_view b, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
  return v;
}

}  // namespace

std::string_view MonthName(int month) {
  static constexpr std::string_view kNames[] = {"January",   "February", "March",    "April",
                                                "May",       "June",     "July",     "August",
                                                "September", "October",  "November", "December"};
  if (month < 1 || month > 12) return {};
  return kNames[month - 1];
}

std::string_view WeekdayName(Weekday day) {
  static constexpr std::string_view kNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                "Thursday", "Friday", "Saturday"};
  int i = static_cast<int>(day);
  if (i < 0 || i > 6) return {};
  return kNames[i];
}

bool IsLeapYear(int64_t year) { return civil::IsLeap(year); }

int DaysInMonth(int64_t year, int month) { return civil::DaysIn(year, month); }

// ---- Calendar fields ------------------------------------------------------

int64_t Time::WallSeconds() const { return civil::WrapAdd(sec_, loc_.OffsetAt(sec_)); }

CivilDate Time::Date() const {
  civil::Ymd ymd = civil::CivilFromDays(civil::FloorDiv(WallSeconds(), civil::kSecondsPerDay));
  return CivilDate{static_cast<int>(ymd.year), ymd.month, ymd.day};
}

int Time::Year() const { return Date().year; }
int Time::Month() const { return Date().month; }
int Time::Day() const { return Date().day; }

int Time::YearDay() const {
  int64_t days = civil::FloorDiv(WallSeconds(), civil::kSecondsPerDay);
  civil::Ymd ymd = civil::CivilFromDays(days);
  return static_cast<int>(days - civil::DaysFromCivil(ymd.year, 1, 1)) + 1;
}

Weekday Time::Weekday() const {
  return static_cast<date::Weekday>(
      civil::WeekdayOfDays(civil::FloorDiv(WallSeconds(), civil::kSecondsPerDay)));
}

IsoWeek Time::ISOWeek() const {
  // Weeks start on Monday and week 1 holds the year's first Thursday, so the
  // week belongs to the year of its Thursday.
  int64_t days = civil::FloorDiv(WallSeconds(), civil::kSecondsPerDay);
  int wd = civil::WeekdayOfDays(days);
  int64_t thursday = days + (wd == 0 ? -3 : 4 - wd);
  civil::Ymd ymd = civil::CivilFromDays(thursday);
  int64_t yday0 = thursday - civil::DaysFromCivil(ymd.year, 1, 1);
  return IsoWeek{static_cast<int>(ymd.year), static_cast<int>(yday0 / 7 + 1)};
}

ClockTime Time::Clock() const {
  int64_t s = civil::FloorMod(WallSeconds(), civil::kSecondsPerDay);
  return ClockTime{static_cast<int>(s / 3600), static_cast<int>(s % 3600 / 60),
                   static_cast<int>(s % 60)};
}

int Time::Hour() const { return Clock().hour; }
int Time::Minute() const { return Clock().minute; }
int Time::Second() const { return Clock().second; }

ZoneName Time::Zone() const {
  ZonePeriod p = loc_.Lookup(sec_);
  return ZoneName{std::move(p.abbrev), p.offset};
}

bool Time::IsDST() const { return loc_.Lookup(sec_).isDST; }

ZoneBoundsResult Time::ZoneBounds() const {
  ZonePeriod p = loc_.Lookup(sec_);
  ZoneBoundsResult r;
  if (p.start != std::numeric_limits<int64_t>::min()) r.start = Time(p.start, 0, loc_);
  if (p.end != std::numeric_limits<int64_t>::max()) r.end = Time(p.end, 0, loc_);
  return r;
}

// ---- Unix times -----------------------------------------------------------

int64_t Time::UnixMilli() const {
  return civil::WrapAdd(civil::WrapMul(sec_, 1000), nsec_ / 1'000'000);
}

int64_t Time::UnixMicro() const {
  return civil::WrapAdd(civil::WrapMul(sec_, 1'000'000), nsec_ / 1000);
}

int64_t Time::UnixNano() const {
  return civil::WrapAdd(civil::WrapMul(sec_, kNanosPerSecond), nsec_);
}

std::chrono::system_clock::time_point Time::ToSysTime() const {
  using SysDur = std::chrono::system_clock::duration;
  Int128 ns = Int128(sec_) * kNanosPerSecond + nsec_;
  // system_clock counts nanoseconds here; convert through its own period.
  Int128 ticks = ns * SysDur::period::den / (Int128(SysDur::period::num) * kNanosPerSecond);
  constexpr auto kMax = std::numeric_limits<SysDur::rep>::max();
  constexpr auto kMin = std::numeric_limits<SysDur::rep>::min();
  if (ticks > kMax) ticks = kMax;
  if (ticks < kMin) ticks = kMin;
  return std::chrono::system_clock::time_point(SysDur(static_cast<SysDur::rep>(ticks)));
}

// ---- Arithmetic -----------------------------------------------------------

Time Time::Add(Duration d) const {
  int64_t dsec = d.count() / kNanosPerSecond;
  int64_t nsec = nsec_ + d.count() % kNanosPerSecond;
  if (nsec >= kNanosPerSecond) {
    ++dsec;
    nsec -= kNanosPerSecond;
  } else if (nsec < 0) {
    --dsec;
    nsec += kNanosPerSecond;
  }
  return Time(civil::WrapAdd(sec_, dsec), static_cast<int32_t>(nsec), loc_);
}

Duration Time::Sub(const Time& u) const {
  Int128 d = (Int128(sec_) - u.sec_) * kNanosPerSecond + (nsec_ - u.nsec_);
  if (d > kDuration64Max) return Duration(kDuration64Max);
  if (d < kDuration64Min) return Duration(kDuration64Min);
  return Duration(static_cast<int64_t>(d));
}

Time Time::AddDate(int years, int months, int days) const {
  int64_t wall = WallSeconds();
  civil::Ymd ymd = civil::CivilFromDays(civil::FloorDiv(wall, civil::kSecondsPerDay));
  int64_t s = civil::FloorMod(wall, civil::kSecondsPerDay);
  return MakeTime(ymd.year + years, int64_t{ymd.month} + months, int64_t{ymd.day} + days, s / 3600,
                  s % 3600 / 60, s % 60, nsec_, loc_);
}

Time Time::Truncate(Duration d) const {
  if (d.count() <= 0) return *this;
  // Multiples are counted from the zero instant, not from 1970.
  Int128 since = (Int128(sec_) - kZeroUnix) * kNanosPerSecond + nsec_;
  Int128 r = since % d.count();
  if (r < 0) r += d.count();
  return Add(Duration(-static_cast<int64_t>(r)));
}

Time Time::Round(Duration d) const {
  if (d.count() <= 0) return *this;
  Int128 since = (Int128(sec_) - kZeroUnix) * kNanosPerSecond + nsec_;
  Int128 r = since % d.count();
  if (r < 0) r += d.count();
  if (r + r < d.count()) return Add(Duration(-static_cast<int64_t>(r)));
  return Add(Duration(static_cast<int64_t>(d.count() - r)));
}

// ---- Binary form ----------------------------------------------------------

std::string Time::MarshalBinary() const {
  std::string b;
  b.reserve(kBinaryLength);
  b.push_back(static_cast<char>(kBinaryVersion));
  PutBig(b, static_cast<uint64_t>(sec_), 8);
  PutBig(b, static_cast<uint32_t>(nsec_), 4);
  bool utc = loc_ == date::Location::UTC();
  b.push_back(utc ? 0 : 1);
  PutBig(b, static_cast<uint32_t>(utc ? 0 : loc_.OffsetAt(sec_)), 4);
  return b;
}

errors::Error Time::UnmarshalBinary(std::string_view data) {
  if (data.empty()) return errors::New("Time.UnmarshalBinary: no data");
  if (static_cast<uint8_t>(data[0]) != kBinaryVersion) {
    return errors::New("Time.UnmarshalBinary: unsupported version");
  }
  if (data.size() != kBinaryLength) return errors::New("Time.UnmarshalBinary: invalid length");
  int64_t sec = static_cast<int64_t>(GetBig(data, 1, 8));
  int64_t nsec = static_cast<int64_t>(GetBig(data, 9, 4));
  uint8_t kind = static_cast<uint8_t>(data[13]);
  int32_t offset = static_cast<int32_t>(static_cast<uint32_t>(GetBig(data, 14, 4)));
  if (nsec >= kNanosPerSecond || kind > 1) {
    return errors::New("Time.UnmarshalBinary: invalid data");
  }
  date::Location loc;
  if (kind == 1) {
    date::Location local = date::Location::Local();
    loc = local.OffsetAt(sec) == offset ? local : FixedZone("", offset);
  }
  *this = Time(sec, static_cast<int32_t>(nsec), loc);
  return nullptr;
}

// ---- Making instants ------------------------------------------------------

Time FromUnix(int64_t sec, int64_t nsec, Location loc) {
  if (nsec < 0 || nsec >= kNanosPerSecond) {
    int64_t n = civil::FloorDiv(nsec, kNanosPerSecond);
    sec = civil::WrapAdd(sec, n);
    nsec -= n * kNanosPerSecond;
  }
  return Time(sec, static_cast<int32_t>(nsec), loc);
}

Time FromUnixMilli(int64_t msec, Location loc) {
  return FromUnix(msec / 1000, msec % 1000 * 1'000'000, loc);
}

Time FromUnixMicro(int64_t usec, Location loc) {
  return FromUnix(usec / 1'000'000, usec % 1'000'000 * 1000, loc);
}

Time FromSysTime(std::chrono::system_clock::time_point tp) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(tp.time_since_epoch()).count();
  return Time(civil::FloorDiv(ns, kNanosPerSecond),
              static_cast<int32_t>(civil::FloorMod(ns, kNanosPerSecond)), Location::UTC());
}

Time Now() { return FromSysTime(std::chrono::system_clock::now()).In(Location::Local()); }

Time MakeTime(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
              int64_t second, int64_t nsec, Location loc) {
  // Fields of everyday size in 64 bits: only month and nanoseconds need to
  // be brought into range, the rest adds up linearly.
  constexpr int64_t kYearLimit = 1'000'000'000;
  constexpr int64_t kFieldLimit = 1'000'000'000'000;
  auto small = [](int64_t v, int64_t limit) { return v > -limit && v < limit; };
  if (small(year, kYearLimit) && small(month, kFieldLimit) && small(day, kFieldLimit) &&
      small(hour, kFieldLimit) && small(minute, kFieldLimit) && small(second, kFieldLimit) &&
      small(nsec, kFieldLimit * 1'000'000)) {
    int64_t m0 = month - 1;
    int64_t y = year + civil::FloorDiv(m0, 12);
    int m = static_cast<int>(civil::FloorMod(m0, 12)) + 1;
    int64_t s = second + civil::FloorDiv(nsec, kNanosPerSecond);
    int64_t ns = civil::FloorMod(nsec, kNanosPerSecond);
    int64_t days = civil::DaysFromCivil(y, m, 1) + (day - 1);
    int64_t wall = days * civil::kSecondsPerDay + hour * 3600 + minute * 60 + s;
    return Time(loc.FromWall(wall), static_cast<int32_t>(ns), loc);
  }
  // Wide arithmetic so that no combination of fields overflows while rolling over.
  Int128 y = year, m = Int128(month) - 1;
  Norm(y, m, 12);
  Int128 s = second, ns = nsec;
  Norm(s, ns, kNanosPerSecond);
  Int128 mi = minute;
  Norm(mi, s, 60);
  Int128 h = hour;
  Norm(h, mi, 60);
  Int128 d = day;
  Norm(d, h, 24);
  Int128 days = DaysFromCivil128(y, static_cast<int>(m) + 1, 1) + (d - 1);
  Int128 wall = days * civil::kSecondsPerDay + h * 3600 + mi * 60 + s;
  int64_t unix = loc.FromWall(ToInt64Wrapped(wall));
  return Time(unix, static_cast<int32_t>(ns), loc);
}

}  // namespace omnix::date
