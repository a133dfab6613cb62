#include "model/date/date.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <cstring>
#include <limits>
#include <ostream>
#include <variant>

#include "lib/helpers/unicode.h"
#include "model/date/civil.h"

namespace omnix::date {

namespace {

// Date of a day number, computed once per call.
civil::Ymd YmdOf(PeriodOfDays d) { return civil::CivilFromDays(d.days); }

// The day number of a Unix second, cut to 32 bits.
PeriodOfDays DayOfWall(int64_t wallSec) {
  return static_cast<int32_t>(civil::FloorDiv(wallSec, civil::kSecondsPerDay));
}

Time MidnightUTC(PeriodOfDays d) {
  return FromUnix(int64_t{d.days} * civil::kSecondsPerDay, 0, Location::UTC());
}

// New for years, months and days of any size (parsed fields).
Date NewDate(int64_t year, int64_t month, int64_t day) {
  // The common case directly: a real date of a year the calendar code takes
  // without rolling anything over.
  constexpr int64_t kDirectYears = 1'000'000'000;
  if (month >= 1 && month <= 12 && day >= 1 && year > -kDirectYears && year < kDirectYears &&
      day <= civil::DaysIn(year, static_cast<int>(month))) {
    return PeriodOfDays(static_cast<int32_t>(civil::DaysFromCivil(year, static_cast<int>(month),
                                                                  static_cast<int>(day))))
        .Date();
  }
  // Noon, so that the day holds whatever zone arithmetic a caller adds later.
  Time t = MakeTime(year, month, day, 12, 0, 0, 0, Location::UTC());
  return DayOfWall(t.Unix()).Date();
}

// Two decimal digits at s[i], or -1.
int Digits2(std::string_view s, size_t i) {
  unsigned a = static_cast<unsigned char>(s[i]) - '0',
           b = static_cast<unsigned char>(s[i + 1]) - '0';
  return (a < 10 && b < 10) ? static_cast<int>(a * 10 + b) : -1;
}

// Writes the String form into buf (at least kMaxText bytes); returns the length.
constexpr size_t kMaxText = 32;  // sign, 11 year digits of a 32-bit day number, month, day
size_t WriteText(const Date& d, char* buf) {
  if (d.IsZero()) return 0;
  civil::Ymd ymd = YmdOf(d.DaysSinceEpoch());
  size_t n = 0;
  int64_t y = ymd.year;
  // "%04d" for years 0 to 9999, "%+05d" (sign always, four digits at least) otherwise.
  if (y < 0 || y > 9999) buf[n++] = y < 0 ? '-' : '+';
  uint64_t u = y < 0 ? 0 - static_cast<uint64_t>(y) : static_cast<uint64_t>(y);
  char digits[24];
  int nd = 0;
  do {
    digits[nd++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u > 0);
  for (int pad = 4 - nd; pad > 0; --pad) buf[n++] = '0';
  while (nd > 0) buf[n++] = digits[--nd];
  buf[n++] = '-';
  buf[n++] = static_cast<char>('0' + ymd.month / 10);
  buf[n++] = static_cast<char>('0' + ymd.month % 10);
  buf[n++] = '-';
  buf[n++] = static_cast<char>('0' + ymd.day / 10);
  buf[n++] = static_cast<char>('0' + ymd.day % 10);
  return n;
}

// A base-10 integer with an optional sign, the whole text; false when it is
// none or overflows 64 bits.
bool ParseInt64(std::string_view s, int64_t& out) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  uint64_t v = 0;
  const uint64_t limit = neg ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    if (v > (limit - digit) / 10) return false;
    v = v * 10 + digit;
  }
  out = neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

// One character of the time patterns' "." : any character but a newline.
bool SkipAnyChar(std::string_view s, size_t& i) {
  if (i >= s.size() || s[i] == '\n') return false;
  UChar32 c;
  int32_t pos = static_cast<int32_t>(i);
  U8_NEXT(s.data(), pos, static_cast<int32_t>(s.size()), c);
  (void)c;  // an invalid byte counts as one character as well
  i = static_cast<size_t>(pos);
  return true;
}

bool DigitAt(std::string_view s, size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; }

// timeRegex1 "^T[0-9][0-9].[0-9][0-9].[0-9][0-9]" (each "." any character).
bool MatchTimeRegex1(std::string_view s) {
  size_t i = 0;
  if (s.empty() || s[0] != 'T') return false;
  i = 1;
  for (int group = 0; group < 3; ++group) {
    if (group > 0 && !SkipAnyChar(s, i)) return false;
    if (!DigitAt(s, i) || !DigitAt(s, i + 1)) return false;
    i += 2;
  }
  return true;
}

// timeRegex2 "^T[0-9]{2,6}": a prefix of two digits after the T is enough.
bool MatchTimeRegex2(std::string_view s) {
  return !s.empty() && s[0] == 'T' && DigitAt(s, 1) && DigitAt(s, 2);
}

errors::Error IsoError(std::string_view value, std::string_view what) {
  return errors::Errorf("date.ParseISO: cannot parse %q: %s", value, what);
}

// The ASCII characters of Unicode general category P; "$", "+", "<", "=",
// ">", "^", "`", "|" and "~" are symbols, not punctuation.
constexpr std::array<bool, 128> kAsciiPunct = [] {
  std::array<bool, 128> t{};
  for (char c : std::string_view("!\"#%&'()*,-./:;?@[\\]_{}"))
    t[static_cast<unsigned char>(c)] = true;
  return t;
}();

// Unicode punctuation (general category P).
bool IsPunct(UChar32 c) {
  if (c >= 0 && c < 0x80) return kAsciiPunct[c];
  return c > 0 && u_ispunct(c);
}

// The character at byte i of s and its length in bytes (an invalid byte is a
// character of length 1 that is neither space nor punctuation).
UChar32 CharAt(std::string_view s, size_t i, size_t& next) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    next = i + 1;
    return b;
  }
  UChar32 c;
  int32_t pos = static_cast<int32_t>(i);
  U8_NEXT(s.data(), pos, static_cast<int32_t>(s.size()), c);
  next = static_cast<size_t>(pos);
  return c;
}

// The first and the last punctuation character of a text.
struct PunctSpan {
  int count = 0;          // punctuation characters in the text (2 stands for "2 or more")
  size_t first = 0;       // byte position of the first
  size_t firstLen = 0;    // its length in bytes
  UChar32 firstChar = 0;  // the character
  size_t last = 0;        // byte position of the last
  size_t lastLen = 0;     // its length in bytes
  UChar32 lastChar = 0;   // the character
};

PunctSpan FindPunct(std::string_view v) {
  PunctSpan r;
  // Short ASCII texts (all typed dates) in one pass without branches.
  if (v.size() <= 64) {
    uint64_t mask = 0;
    unsigned high = 0;
    for (size_t i = 0; i < v.size(); ++i) {
      auto b = static_cast<unsigned char>(v[i]);
      high |= b;
      mask |= uint64_t{kAsciiPunct[b & 0x7f]} << i;
    }
    if (high < 0x80) {
      if (mask != 0) {
        r.count = (mask & (mask - 1)) != 0 ? 2 : 1;
        r.first = static_cast<size_t>(std::countr_zero(mask));
        r.last = static_cast<size_t>(63 - std::countl_zero(mask));
        r.firstLen = r.lastLen = 1;
        r.firstChar = static_cast<unsigned char>(v[r.first]);
        r.lastChar = static_cast<unsigned char>(v[r.last]);
      }
      return r;
    }
  }
  for (size_t i = 0; i < v.size();) {
    size_t next;
    UChar32 c = CharAt(v, i, next);
    if (IsPunct(c)) {
      if (r.count == 0) {
        r.first = i;
        r.firstLen = next - i;
        r.firstChar = c;
      }
      r.count = std::min(r.count + 1, 2);
      r.last = i;
      r.lastLen = next - i;
      r.lastChar = c;
    }
    i = next;
  }
  return r;
}

}  // namespace

// ---- Construction ----------------------------------------------------------

Date New(int year, int month, int day) { return NewDate(year, month, day); }

Date NewAt(const Time& t) {
  int offset = t.Location().OffsetAt(t.Unix());
  return DayOfWall(civil::WrapAdd(t.Unix(), offset)).Date();
}

Date TodayIn(Location loc) { return NewAt(Now().In(loc)); }

errors::Result<Date> Parse(std::string_view layout, std::string_view value) {
  auto [t, err] = ParseTime(layout, value);
  if (err) return {Date(), err};
  return {NewAt(t), nullptr};
}

int DaysIn(int year, int month) {
  int64_t m0 = int64_t{month} - 1;
  int64_t y = int64_t{year} + civil::FloorDiv(m0, 12);
  return civil::DaysIn(y, static_cast<int>(civil::FloorMod(m0, 12)) + 1);
}

errors::Result<Date> ParseISO(std::string_view value) {
  // The usual YYYY-MM-DD, read in one go; anything else takes the full path
  // below, which gives the same result for this form.
  if (value.size() == 10 && value[4] == '-' && value[7] == '-') {
    int y1 = Digits2(value, 0), y2 = Digits2(value, 2), m = Digits2(value, 5),
        d = Digits2(value, 8);
    if ((y1 | y2 | m | d) >= 0) return {NewDate(y1 * 100 + y2, m, d), nullptr};
  }
  if (value.empty()) return {Date(), errors::New("date.ParseISO: string empty")};
  std::string_view p = value;
  const bool negative = p[0] == '-';
  if (p[0] == '+' || p[0] == '-') p.remove_prefix(1);
  if (p.size() < 8) return {Date(), IsoError(value, "incorrect length")};

  // A time part after the date is checked and dropped.
  size_t t = p.find('T');
  if (t == 8 || t == 10) {
    std::string_view timePart = p.substr(t);
    if (!MatchTimeRegex1(timePart) && !MatchTimeRegex2(timePart)) {
      return {Date(), errors::Errorf("date.ParseISO: date-time %q: not a time", value)};
    }
    p = p.substr(0, t);
  }

  std::string_view ys, ms, ds;
  size_t k = p.find('-');
  if (k != std::string_view::npos) {
    if (k + 3 >= p.size() || p[k + 3] != '-') return {Date(), IsoError(value, "incorrect syntax")};
    if (p.size() != k + 6) return {Date(), IsoError(value, "incorrect length")};
    ys = p.substr(0, k);
    ms = p.substr(k + 1, 2);
    ds = p.substr(k + 4);
  } else {
    if (p.size() != 8) return {Date(), IsoError(value, "incorrect length")};
    ys = p.substr(0, 4);
    ms = p.substr(4, 2);
    ds = p.substr(6, 2);
  }

  int64_t year = 0, month = 0, day = 0;
  if (ys.size() < 4 || !ParseInt64(ys, year)) return {Date(), IsoError(value, "invalid year")};
  if (ms.size() != 2 || !ParseInt64(ms, month)) return {Date(), IsoError(value, "invalid month")};
  if (ds.size() != 2 || !ParseInt64(ds, day)) return {Date(), IsoError(value, "invalid day")};
  if (negative) year = -year;
  return {NewDate(year, month, day), nullptr};
}

errors::Result<Date> AutoParse(std::string_view value) {
  std::string_view v = helpers::TrimSpace(value);
  if (v.empty()) return {Date(), errors::New("Date.AutoParse: cannot parse a blank string")};
  std::string_view sign;
  if (v[0] == '+' || v[0] == '-') {
    sign = v.substr(0, 1);
    v.remove_prefix(1);
  }

  // The usual DD.MM.YYYY and YYYY.MM.DD (and YYYY-MM-DD) read in place: with
  // digits everywhere else, the two separators are the first and the last
  // punctuation, so the rules below would rearrange them into YYYY-MM-DD.
  if (sign.empty() && v.size() == 10) {
    auto sameSeparator = [&](size_t i, size_t j) {
      auto c = static_cast<unsigned char>(v[i]);
      return c == static_cast<unsigned char>(v[j]) && c < 0x80 && kAsciiPunct[c];
    };
    int y1 = -1, y2 = -1, m = -1, d = -1;
    if (sameSeparator(2, 5)) {
      y1 = Digits2(v, 6), y2 = Digits2(v, 8), m = Digits2(v, 3), d = Digits2(v, 0);
    } else if (sameSeparator(4, 7)) {
      y1 = Digits2(v, 0), y2 = Digits2(v, 2), m = Digits2(v, 5), d = Digits2(v, 8);
    }
    if ((y1 | y2 | m | d) >= 0) return {NewDate(y1 * 100 + y2, m, d), nullptr};
  }

  // The text handed to ParseISO: the sign and the (possibly rearranged) body,
  // never longer than they were. Short texts stay on the stack.
  constexpr size_t kStackText = 64;
  char stackText[kStackText];
  std::string heapText;
  char* out = stackText;
  if (sign.size() + v.size() > kStackText) {
    heapText.resize(sign.size() + v.size());
    out = heapText.data();
  }
  size_t n = 0;
  auto put = [&](std::string_view part) {
    if (part.empty()) return;  // its data may be null, which memcpy must not see
    std::memcpy(out + n, part.data(), part.size());
    n += part.size();
  };
  put(sign);
  bool rearranged = false;
  if (v.size() >= 10) {
    PunctSpan span = FindPunct(v);
    const size_t first = span.first, last = span.last;
    const size_t firstLen = span.firstLen, lastLen = span.lastLen;
    if (span.count >= 2 && last > first && span.firstChar == span.lastChar) {
      std::string_view before = v.substr(0, first);
      std::string_view between = v.substr(first + firstLen, last - first - firstLen);
      std::string_view after = v.substr(last + lastLen);
      if (first >= 4) {
        // Year first: 2024.05.01 -> 2024-05-01.
        put(before);
        put("-");
        put(between);
        put("-");
        put(after);
        rearranged = true;
      } else if (first >= 2) {
        // Day first: 01.05.2024 -> 2024-05-01.
        put(after);
        put("-");
        put(between);
        put("-");
        put(before);
        rearranged = true;
      }
    }
  }
  if (!rearranged) put(v);
  return ParseISO(std::string_view(out, n));
}

// ---- Accessors ---------------------------------------------------------------

CivilDate Date::Ymd() const {
  civil::Ymd ymd = YmdOf(day);
  return CivilDate{static_cast<int>(ymd.year), ymd.month, ymd.day};
}

int Date::Year() const { return static_cast<int>(YmdOf(day).year); }
int Date::Month() const { return YmdOf(day).month; }
int Date::Day() const { return YmdOf(day).day; }

int Date::YearDay() const {
  civil::Ymd ymd = YmdOf(day);
  return static_cast<int>(day.days - civil::DaysFromCivil(ymd.year, 1, 1)) + 1;
}

Weekday Date::Weekday() const { return static_cast<date::Weekday>(civil::WeekdayOfDays(day.days)); }

IsoWeek Date::ISOWeek() const { return MidnightUTC(day).ISOWeek(); }

int Date::LastDayOfMonth() const {
  civil::Ymd ymd = YmdOf(day);
  return civil::DaysIn(ymd.year, ymd.month);
}

bool Date::IsZero() const { return !isDefined || day == ZeroDate.day || day == ZeroDateVB.day; }

// ---- Comparison and arithmetic -----------------------------------------------

bool Date::Equal(const Date& u) const {
  if (!isDefined || !u.isDefined) return isDefined == u.isDefined;
  return day == u.day;
}

PeriodOfDays Date::Sub(const Date& u) const {
  return static_cast<int32_t>(int64_t{day.days} - u.day.days);
}

Date Date::Add(PeriodOfDays days) const {
  return PeriodOfDays(static_cast<int32_t>(int64_t{day.days} + days.days)).Date();
}

Date Date::AddDate(int years, int months, int days) const {
  return NewAt(MidnightUTC(day).AddDate(years, months, days));
}

Date Date::AddPeriod(const Period& delta) const {
  // Integer division cuts toward zero, as wanted.
  return AddDate(delta.years / 10, delta.months / 10, delta.days / 10);
}

// ---- Instants ------------------------------------------------------------------

Time Date::UTC() const {
  if (IsZero()) return Time();
  return MidnightUTC(day);
}

Time Date::In(Location loc) const {
  if (IsZero()) return Time();
  int64_t midnight = int64_t{day.days} * civil::kSecondsPerDay;
  return FromUnix(midnight - loc.OffsetAt(midnight), 0, loc);
}

// ---- Texts, JSON and SQL ---------------------------------------------------------

std::string Date::String() const {
  char buf[kMaxText];
  return std::string(buf, WriteText(*this, buf));
}

errors::Result<int64_t> Date::WriteTo(std::ostream& w) const {
  char buf[kMaxText];
  size_t n = WriteText(*this, buf);
  if (n == 0) return {0, nullptr};
  w.write(buf, static_cast<std::streamsize>(n));
  if (!w) return {0, errors::New("short write")};
  return {static_cast<int64_t>(n), nullptr};
}

int64_t Date::WriteTo(std::string& w) const {
  char buf[kMaxText];
  size_t n = WriteText(*this, buf);
  w.append(buf, n);
  return static_cast<int64_t>(n);
}

std::string Date::Format(std::string_view layout) const {
  if (IsZero()) return std::string();
  return MidnightUTC(day).Format(layout);
}

std::string Date::MarshalJSON() const {
  char buf[kMaxText + 2];
  buf[0] = '"';
  size_t n = WriteText(*this, buf + 1);
  buf[n + 1] = '"';
  return std::string(buf, n + 2);
}

errors::Error Date::UnmarshalText(std::string_view data) {
  if (data.empty()) return nullptr;
  auto [d, err] = ParseISO(data.substr(0, 10));
  if (err) return err;
  *this = d;
  return nullptr;
}

errors::Error Date::Scan(const helpers::SqlValue& value) {
  auto fromText = [this](std::string_view text) -> errors::Error {
    int64_t n = 0;
    if (ParseInt64(text, n)) {
      *this = PeriodOfDays(static_cast<int32_t>(n)).Date();
      return nullptr;
    }
    auto [d, err] = AutoParse(text);
    *this = d;  // the unset date on failure
    return err;
  };
  return std::visit(
      [&](const auto& v) -> errors::Error {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, helpers::SqlNull>) {
          return nullptr;
        } else if constexpr (std::is_same_v<T, std::string>) {
          return fromText(v);
        } else if constexpr (std::is_same_v<T, helpers::SqlBytes>) {
          return fromText(std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
        } else if constexpr (std::is_same_v<T, helpers::SqlTime>) {
          *this = NewAt(FromSysTime(v));
          return nullptr;
        } else if constexpr (std::is_same_v<T, int64_t>) {
          *this = PeriodOfDays(static_cast<int32_t>(v)).Date();
          return nullptr;
        } else {
          return errors::Errorf("%s %+v is not a meaningful date", helpers::SqlTypeName(value), v);
        }
      },
      value);
}

}  // namespace omnix::date
