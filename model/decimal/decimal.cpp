#include "model/decimal/decimal.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <type_traits>

#include "lib/helpers/strconv.h"
#include "lib/helpers/unicode.h"

namespace omnix::decimal {

static_assert(std::is_trivially_copyable_v<Decimal> && sizeof(Decimal) == sizeof(int64_t));

namespace {

using detail::WrapAdd;
using detail::WrapMul;
using detail::WrapNeg;

// Division with the one overflowing case (the smallest value by -1) wrapped
// like the other operations instead of trapping.
int64_t WrapDiv(int64_t a, int64_t b) { return b == -1 ? WrapNeg(a) : a / b; }

// The magnitude of a raw value; also right for the smallest one.
constexpr uint64_t Magnitude(int64_t v) {
  return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

// Rounds half to even without depending on the floating-point environment's
// rounding mode. x - trunc(x) is exact for every double, so the tie test is.
double RoundHalfEven(double x) {
  double t = std::trunc(x);
  const double diff = std::fabs(x - t);
  if (diff > 0.5 || (diff == 0.5 && std::fmod(t, 2.0) != 0.0)) t += std::copysign(1.0, x);
  return t;
}

// A double outside the 64-bit range (or NaN) has no integer; such values give
// the smallest one, the "integer indefinite" the x86-64 conversion yields.
int64_t DoubleToRaw(double x) {
  constexpr double kTwo63 = 9223372036854775808.0;
  if (!(x >= -kTwo63 && x < kTwo63)) return INT64_MIN;
  return static_cast<int64_t>(x);
}

constexpr int64_t kPow10[] = {1, 10, 100, 1000, 10000};

// Fraction texts of up to this many digits fit 63 bits, so reading them
// cannot fail with a range error and the fast path may take them.
constexpr size_t kSafeDigits = 18;

[[gnu::noinline, gnu::cold]] errors::Error NotANumber() {
  return errors::New("not a valid number");
}

// The strict reader after the leading minus signs: one integer, or an
// integer part (may be empty) and a fraction, each read by the integer
// parser, so a sign is accepted at the start of either.
errors::Result<Decimal> ParseUnsigned(std::string_view s) {
  const size_t dot = s.find('.');
  if (dot == std::string_view::npos) {
    auto [i, err] = helpers::ParseInt(s, 10, 64);
    if (err) return {Decimal(), std::move(err)};
    return {Decimal(WrapMul(i, Decimals)), nullptr};
  }
  if (s.find('.', dot + 1) != std::string_view::npos) return {Decimal(), NotANumber()};

  const std::string_view whole = s.substr(0, dot);
  const std::string_view frac = s.substr(dot + 1);
  int64_t v = 0;
  if (!whole.empty()) {
    auto [i, err] = helpers::ParseInt(whole, 10, 64);
    if (err) return {Decimal(), std::move(err)};
    v = WrapMul(i, Decimals);
  }
  auto [f, err] = helpers::ParseInt(frac, 10, 64);
  if (err) return {Decimal(), std::move(err)};
  if (frac.size() <= 4) {
    // |f| < 10000 here, so the scaling cannot overflow.
    v = WrapAdd(v, f * Decimals / kPow10[frac.size()]);
  } else {
    // Digits beyond the fourth are cut, not rounded. The first four
    // characters of a valid integer text are a valid integer text.
    v = WrapAdd(v, helpers::ParseInt(frac.substr(0, 4), 10, 64).value);
  }
  return {Decimal(v), nullptr};
}

// The general way of the strict reader, kept out of line so that the fast
// path stays small.
[[gnu::noinline]] errors::Result<Decimal> FromStringGeneral(std::string_view afterMinus, bool neg) {
  auto r = ParseUnsigned(afterMinus);
  if (r.err) return {Decimal(), std::move(r.err)};
  if (neg) r.value.raw = WrapNeg(r.value.raw);
  return r;
}

bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') <= 9; }

}  // namespace

Decimal Decimal::FromFloat(double f) { return Decimal(DoubleToRaw(RoundHalfEven(f * 10000.0))); }

errors::Result<Decimal> Decimal::FromString(std::string_view s) {
  // Each leading "-" negates the rest; an even count cancels out.
  size_t i = 0;
  while (i < s.size() && s[i] == '-') ++i;
  const bool neg = (i & 1) != 0;

  // Fast path for the forms this system writes and peers send: digits,
  // optionally "." and digits. Everything else (signs after the minus signs,
  // long digit runs, errors) goes the general way, which decides alone.
  const size_t wholeStart = i;
  uint64_t whole = 0;
  while (i < s.size() && IsDigit(s[i])) whole = whole * 10 + static_cast<uint64_t>(s[i++] - '0');
  const size_t wholeDigits = i - wholeStart;
  if (wholeDigits <= kSafeDigits) {
    uint64_t frac = 0;
    bool ok = false;
    if (i == s.size()) {
      ok = wholeDigits > 0;
    } else if (s[i] == '.') {
      const size_t fracStart = ++i;
      while (i < s.size() && IsDigit(s[i])) {
        if (i - fracStart < 4) frac = frac * 10 + static_cast<uint64_t>(s[i] - '0');
        ++i;
      }
      const size_t fracDigits = i - fracStart;
      if (i == s.size() && fracDigits > 0 && fracDigits <= kSafeDigits) {
        ok = true;
        frac *= static_cast<uint64_t>(kPow10[4 - std::min<size_t>(fracDigits, 4)]);
      }
    }
    if (ok) {
      const uint64_t raw = whole * static_cast<uint64_t>(Decimals) + frac;  // wraps like the rest
      return {Decimal(static_cast<int64_t>(neg ? 0 - raw : raw)), nullptr};
    }
  }

  return FromStringGeneral(s.substr(wholeStart), neg);
}

Decimal Decimal::Val(std::string_view s) {
  s = helpers::TrimSpace(s);
  // A leading "+" is dropped and the rest trimmed again, as often as it comes.
  while (!s.empty() && s[0] == '+') s = helpers::TrimSpace(s.substr(1));
  if (s.empty()) return Decimal();

  size_t i = 0;
  size_t sepAt = std::string_view::npos;
  bool anyDigit = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (IsDigit(c)) {
      anyDigit = true;
    } else if (c == '-' && i == 0) {
    } else if ((c == '.' || c == ',') && sepAt == std::string_view::npos) {
      sepAt = i;
    } else {
      break;
    }
  }
  std::string_view prefix = s.substr(0, i);
  if (prefix.size() > 1 && sepAt == prefix.size() - 1) {
    prefix.remove_suffix(1);
    sepAt = std::string_view::npos;
  }
  // Without a digit the strict reader would only fail; spare it the error.
  if (!anyDigit) return Decimal();

  errors::Result<Decimal> r;
  if (sepAt != std::string_view::npos && prefix[sepAt] == ',') {
    std::string copy(prefix);
    copy[sepAt] = '.';
    r = FromString(copy);
  } else {
    r = FromString(prefix);
  }
  return r.err ? Decimal() : r.value;
}

Decimal Decimal::Mult(Decimal d) const {
  if (d.raw % Decimals == 0) return Decimal(WrapMul(raw, d.raw / Decimals));
  return Decimal(WrapMul(raw, d.raw) / Decimals);
}

Decimal Decimal::MultFloat(double f) const {
  if (f == 1.0) return *this;
  return Decimal(DoubleToRaw(RoundHalfEven(f * (static_cast<double>(raw) / 10000.0) * 10000.0)));
}

double Decimal::Div(double f) const { return (static_cast<double>(raw) / 10000.0) / f; }

Decimal Decimal::DivDecimal(Decimal d) const {
  // Integer division by zero has no result; it is a panic, as it would be on
  // the raw integers, so that the task's guard reports it.
  if (d.raw == 0) throw std::domain_error("runtime error: integer divide by zero");
  const int64_t x = WrapDiv(WrapMul(raw, 100000), d.raw);
  const int64_t q = WrapDiv(WrapMul(raw, Decimals), d.raw);
  return Decimal(x % 10 >= 5 ? WrapAdd(q, 1) : q);
}

Decimal Decimal::Round(int numberOfDecimals) const {
  static constexpr int64_t kHalf[] = {5000, 500, 50, 5};
  static constexpr int64_t kUnit[] = {10000, 1000, 100, 10};
  if (numberOfDecimals < 0 || numberOfDecimals > 3 || raw == INT64_MIN) return *this;
  const int64_t half = kHalf[numberOfDecimals];
  const int64_t unit = kUnit[numberOfDecimals];
  const int64_t m = raw < 0 ? -raw : raw;
  const int64_t r = WrapMul(WrapAdd(m, half) / unit, unit);
  return Decimal(raw < 0 ? WrapNeg(r) : r);
}

Decimal Decimal::RoundUp(int numberOfDecimals) const {
  // One step of 10^(4 - decimals) ten-thousandths; a count beyond four would
  // ask for steps below one unit, which leaves every value as it is.
  uint64_t step = 10000;
  for (int k = 0; k < numberOfDecimals && step > 1; ++k) step /= 10;
  const uint64_t m = Magnitude(raw);
  const uint64_t r = m + (step - m % step) % step;
  return Decimal(static_cast<int64_t>(raw < 0 ? 0 - r : r));
}

std::string Decimal::ToString() const {
  // Longest text: "-922337203685477.5808", 21 characters.
  char buf[24];
  char* const end = buf + sizeof buf;
  char* p = end;
  const uint64_t m = Magnitude(raw);
  uint64_t whole = m / 10000;
  auto frac = static_cast<unsigned>(m % 10000);
  if (frac != 0) {
    int digits = 4;
    while (frac % 10 == 0) frac /= 10, --digits;
    while (digits-- > 0) *--p = static_cast<char>('0' + frac % 10), frac /= 10;
    *--p = '.';
  }
  do {
    *--p = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  if (raw < 0) *--p = '-';
  return std::string(p, end);
}

std::string Decimal::Format(int decimals, std::string_view deciSep,
                            std::string_view thousandsSep) const {
  decimals = std::clamp(decimals, 0, 4);
  // The magnitude's digits, at least five so that there is a whole digit.
  char buf[24];
  char* const end = buf + sizeof buf;
  char* p = end;
  uint64_t m = Magnitude(raw);
  do {
    *--p = static_cast<char>('0' + m % 10);
    m /= 10;
  } while (m != 0);
  while (end - p < 5) *--p = '0';
  const std::string_view digits(p, static_cast<size_t>(end - p));
  const std::string_view whole = digits.substr(0, digits.size() - 4);
  const std::string_view frac = digits.substr(digits.size() - 4);

  std::string out;
  out.reserve(1 + whole.size() + (whole.size() / 3) * thousandsSep.size() + deciSep.size() + 4);
  if (raw < 0) out += '-';
  for (size_t k = 0; k < whole.size(); ++k) {
    if (k > 0 && (whole.size() - k) % 3 == 0) out += thousandsSep;
    out += whole[k];
  }
  out += deciSep;
  out += frac.substr(0, static_cast<size_t>(decimals));
  return out;
}

errors::Error Decimal::UnmarshalJSON(std::string_view rawToken) {
  const size_t first = rawToken.find_first_not_of('"');
  const std::string_view inner =
      first == std::string_view::npos
          ? std::string_view()
          : rawToken.substr(first, rawToken.find_last_not_of('"') - first + 1);
  return UnmarshalText(inner);
}

errors::Error Decimal::UnmarshalText(std::string_view text) {
  auto [d, err] = FromString(text);
  if (err) return err;
  *this = d;
  return nullptr;
}

errors::Error Decimal::UnmarshalXML(std::string_view charData) { return UnmarshalText(charData); }

errors::Error Decimal::Scan(const helpers::SqlValue& src) {
  if (const auto* text = std::get_if<std::string>(&src)) {
    auto [d, err] = FromString(*text);
    *this = d;
    return err;
  }
  if (const auto* bytes = std::get_if<helpers::SqlBytes>(&src)) {
    auto [d, err] =
        FromString(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    *this = d;
    return err;
  }
  if (const auto* f = std::get_if<double>(&src)) {
    *this = FromFloat(*f);
    return nullptr;
  }
  return errors::New(std::string("incompatible type for Decimal") + helpers::SqlTypeName(src));
}

}  // namespace omnix::decimal
