#include "model/variant/convert.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "lib/helpers/strconv_float.h"
#include "lib/helpers/unicode.h"
#include "model/variant/internal.h"

namespace omnix::variant {

namespace {

constexpr int64_t kNanosPerHour = int64_t{3600} * 1'000'000'000;

// Wrapping arithmetic: day and second counts far outside any calendar wrap
// around instead of overflowing.
constexpr int64_t WrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
constexpr int64_t WrapMul(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

// The text with every "," replaced by "."; empty when it has none.
std::string CommaToPoint(std::string_view s) {
  if (s.find(',') == std::string_view::npos) return {};
  std::string t(s);
  std::replace(t.begin(), t.end(), ',', '.');
  return t;
}

// Room for the longest plain float text: the largest double has 309 digits,
// the shortest form of the smallest subnormal 326 characters ("0.000...5").
constexpr size_t kFloatTextMax = 400;

}  // namespace

namespace internal {

std::optional<int64_t> ReadInt(std::string_view s) {
  size_t i = 0;
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    i = 1;
  }
  if (i == s.size()) return std::nullopt;
  uint64_t n = 0;
  // The magnitude may reach 2^63 for a negative number, 2^63 - 1 otherwise.
  const uint64_t limit = neg ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  for (; i < s.size(); ++i) {
    const unsigned d = static_cast<unsigned char>(s[i]) - unsigned{'0'};
    if (d > 9 || n > (limit - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return static_cast<int64_t>(neg ? 0 - n : n);
}

}  // namespace internal

// ---- Floats -------------------------------------------------------------------

int64_t FloatToInt(double f) {
  // 2^63 is exact as a double; everything in [-2^63, 2^63) converts.
  constexpr double kLimit = 9223372036854775808.0;
  if (!(f >= -kLimit && f < kLimit)) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(f);
}

void AppendFloatString(std::string& out, double f) {
  if (std::isnan(f)) {
    out += "NaN";
    return;
  }
  if (std::isinf(f)) {
    out += f > 0 ? "+Inf" : "-Inf";
    return;
  }
  char buf[kFloatTextMax];
  auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed);
  std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
  const size_t p = text.find('.');
  // Ten or more digits after the point: eight decimals are enough for every
  // day fraction and time the system shows.
  if (p != std::string_view::npos && p > 0 && p + 10 < text.size()) {
    r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed, 8);
    text = std::string_view(buf, static_cast<size_t>(r.ptr - buf));
    while (text.back() == '0') text.remove_suffix(1);
    if (text.back() == '.') text.remove_suffix(1);
  }
  out += text;
}

std::string FloatToString(double f) {
  std::string s;
  AppendFloatString(s, f);
  return s;
}

// ---- Texts --------------------------------------------------------------------

bool TextToBool(std::string_view s) {
  if (s == "1" || s == "-1") return true;
  // The words are at most four bytes; longer texts are never true.
  if (s.size() > 4) return false;
  const std::string u = helpers::ToUpper(s);
  return u == "TRUE" || u == "YES" || u == "JA" || u == "WAHR";
}

int64_t TextToInt(std::string_view s) { return internal::ReadInt(s).value_or(0); }

double TextToFloat64(std::string_view s) {
  if (auto f = helpers::TryParseFloat(s)) return *f;
  const std::string t = CommaToPoint(s);
  if (t.empty()) return 0;
  if (auto f = helpers::TryParseFloat(t)) return *f;
  return 0;
}

decimal::Decimal TextToDecimal(std::string_view s) {
  if (auto [d, err] = decimal::Decimal::FromString(s); !err) return d;
  const std::string t = CommaToPoint(s);
  if (t.empty()) return decimal::Decimal();
  if (auto [d, err] = decimal::Decimal::FromString(t); !err) return d;
  return decimal::Decimal();
}

date::Date TextToDate(std::string_view s) {
  auto [d, err] = date::AutoParse(s.substr(0, 10));
  return err ? date::ZeroDateVB : d;
}

datetime::DateTime TextToDateTime(std::string_view s) {
  // Parse gives ZeroDate when it fails.
  return datetime::Parse(s).value;
}

// ---- Dates and date-times on the day scale -----------------------------------------

int64_t DateToInt(date::Date d) {
  return int64_t{static_cast<int32_t>(d.DaysSinceEpoch())} - kDayScaleZero;
}

datetime::DateTime DateToDateTime(date::Date d) { return datetime::DateTime(d.UTC(), false); }

date::Date DateTimeToDate(const datetime::DateTime& t) { return date::NewAt(t.ToTime()); }

double DateTimeToFloat64(const datetime::DateTime& t) { return DaysBetween(t, IntToDateTime(0)); }

date::Date IntToDate(int64_t n) {
  // Day numbers are 32 bits; larger counts wrap like the date's own addition.
  const auto day = static_cast<int32_t>(static_cast<uint32_t>(WrapAdd(kDayScaleZero, n)));
  return date::PeriodOfDays(day).Date();
}

datetime::DateTime IntToDateTime(int64_t n) {
  // In UTC a calendar day is always 86400 seconds.
  return datetime::DateTime(
      date::FromUnix(WrapAdd(kDayScaleZeroUnix, WrapMul(n, 86400)), 0, date::Location::UTC()),
      false);
}

date::Date FloatToDate(double f) { return IntToDate(FloatToInt(f)); }

datetime::DateTime FloatToDateTime(double f) {
  const int64_t whole = FloatToInt(f);
  const double fraction = f - static_cast<double>(whole);
  const int64_t nanos = FloatToInt(24 * (3.6e12 * fraction));
  return IntToDateTime(whole).Add(date::Duration(nanos));
}

double DaysBetween(const datetime::DateTime& a, const datetime::DateTime& b) {
  const int64_t d = a.Sub(b).count();
  const int64_t hours = d / kNanosPerHour;
  const int64_t rest = d % kNanosPerHour;
  return (static_cast<double>(hours) + static_cast<double>(rest) / 3.6e12) / 24;
}

datetime::DateTime AddDays(const datetime::DateTime& t, double days) {
  return t.Add(date::Duration(FloatToInt(days * 86400 * 1000 * 1000 * 1000)));
}

datetime::DateTime AddSeconds(const datetime::DateTime& t, decimal::Decimal seconds) {
  return t.Add(seconds.ToDuration());
}

int64_t DecimalProduct(int64_t a, int64_t b) {
  if (b % decimal::Decimals == 0) return WrapMul(b / decimal::Decimals, a);
  if (a % decimal::Decimals == 0) return WrapMul(b, a / decimal::Decimals);
  return static_cast<int64_t>((static_cast<__int128>(a) * b) / decimal::Decimals);
}

double FloatMod(double f, int64_t m) {
  return static_cast<double>(RemInt(FloatToInt(f), m)) + (f - std::trunc(f));
}

bool IdenticalDateTime(const datetime::DateTime& a, const datetime::DateTime& b) {
  return a.Equal(b) && a.Location() == b.Location() && a.HasZone() == b.HasZone();
}

bool IdenticalDate(date::Date a, date::Date b) {
  // Equal alone treats two undefined dates as equal whatever their days.
  return a.DaysSinceEpoch() == b.DaysSinceEpoch() && a.Equal(b);
}

}  // namespace omnix::variant
