// Decimal: the fixed-point number of the whole system.
//
// Times (decimal seconds), amounts of money and the decimal values of formulas
// are held as a signed 64-bit count of ten-thousandths: 12.5 is 125000, 0.0001
// is 1, -3 is -30000. It is a plain value: no allocation, copied freely, the
// zero value is the number 0, and ordering is that of the raw integers.
//
// Arithmetic does not check for overflow; each operation states the range in
// which its result is exact. Outside it the result wraps around (never
// undefined behaviour) and callers must not rely on it.
//
// Text forms: ToString is the one canonical text (no trailing zeros, no
// exponent), used for JSON, XML, plain text and SQL alike; FromString is its
// strict reader and Val the lenient one for typed texts; Format prints with
// chosen separators.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/helpers/sqlvalue.h"
#include "lib/log/errors/errors.h"

namespace omnix::decimal {

// The scale: raw units per whole number.
inline constexpr int64_t Decimals = 10000;

namespace detail {
// Two's-complement arithmetic without undefined behaviour: a result outside
// the 64-bit range wraps around, which is what "not checked" means here.
constexpr int64_t WrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
constexpr int64_t WrapSub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
constexpr int64_t WrapMul(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
constexpr int64_t WrapNeg(int64_t a) { return static_cast<int64_t>(0 - static_cast<uint64_t>(a)); }
}  // namespace detail

struct Decimal {
  int64_t raw = 0;  // the number in ten-thousandths (the number times Decimals)

  constexpr Decimal() = default;
  // From the raw count of ten-thousandths: Decimal(125000) is 12.5.
  constexpr explicit Decimal(int64_t rawValue) : raw(rawValue) {}

  // ---- Construction -------------------------------------------------------

  // i whole units (i × 10000); exact for |i| up to 922337203685477.
  static constexpr Decimal FromInt(int64_t i) { return Decimal(detail::WrapMul(i, Decimals)); }
  static constexpr Decimal FromInt64(int64_t i) { return FromInt(i); }
  // f × 10000 rounded to the nearest integer, ties to even.
  static Decimal FromFloat(double f);
  // The strict reader: [-]* then an integer with optional sign, optionally
  // "." and fraction digits (extra digits beyond four are cut). Errors are
  // the integer parser's (helpers::ErrSyntax, helpers::ErrRange) or
  // "not a valid number" for more than one point; the value is then 0.
  static errors::Result<Decimal> FromString(std::string_view s);
  // The lenient reader for typed texts: trims white space, takes the longest
  // numeric prefix with "." or "," as the separator, and gives 0 when there is
  // nothing numeric. Never fails.
  static Decimal Val(std::string_view s);
  // The larger of the two; d1 when they are equal.
  static Decimal GetMax(Decimal d1, Decimal d2) { return d1.raw >= d2.raw ? d1 : d2; }

  // ---- Conversion ---------------------------------------------------------

  double ToFloat64() const { return static_cast<double>(raw) / 10000.0; }
  // The whole part, cut toward zero (-1.9 gives -1).
  int64_t ToInt() const { return raw / Decimals; }
  // As a duration of seconds; exact within ±92233720368.5477 s.
  std::chrono::nanoseconds ToDuration() const {
    return std::chrono::nanoseconds(detail::WrapMul(raw, 100000));
  }
  bool IsInt() const { return raw % Decimals == 0; }
  // True when the number equals the whole number i.
  bool EqualInt(int64_t i) const { return raw == detail::WrapMul(i, Decimals); }

  // ---- Arithmetic ---------------------------------------------------------

  // s × d. Exact when d is whole; otherwise the raw product ÷ 10000 cut
  // toward zero, which needs |s.raw × d.raw| within 64 bits.
  Decimal Mult(Decimal d) const;
  // s × i on the raw integer.
  Decimal MultInt(int64_t i) const { return Decimal(detail::WrapMul(raw, i)); }
  // s × f rounded half to even on ten-thousandths; f == 1.0 returns s as is.
  Decimal MultFloat(double f) const;
  // (s as a double) ÷ f.
  double Div(double f) const;
  // s ÷ d in ten-thousandths: a positive quotient rounds half up on its fifth
  // decimal, a negative one is cut toward zero. Exact for |s.raw| up to
  // 92233720368547. d must not be 0: division by zero throws
  // std::domain_error, the panic of this runtime.
  Decimal DivDecimal(Decimal d) const;
  // Half away from zero to 0, 1, 2 or 3 decimals; other counts return s.
  Decimal Round(int numberOfDecimals) const;
  // Away from zero to the given number of decimals (0 and below: whole
  // numbers; 4 and above: unchanged).
  Decimal RoundUp(int numberOfDecimals) const;

  // ---- Text and codecs ----------------------------------------------------

  // The canonical text: "-0.5", "12.5", "3", "-922337203685477.5808".
  std::string ToString() const;
  // Printed text: whole digits with thousandsSep between groups of three,
  // deciSep, then the first `decimals` fraction digits, cut and not rounded.
  // decimals is 1 to 4; counts outside are taken as the nearest of 0 to 4.
  std::string Format(int decimals, std::string_view deciSep, std::string_view thousandsSep) const;

  // The canonical text as a bare JSON number.
  std::string MarshalJSON() const { return ToString(); }
  // A JSON number or a JSON string holding one: every leading and trailing
  // '"' of the raw token is removed, the rest read by FromString. The receiver
  // is unchanged on error.
  errors::Error UnmarshalJSON(std::string_view rawToken);
  std::string MarshalText() const { return ToString(); }
  // FromString of the whole text, untrimmed; unchanged on error.
  errors::Error UnmarshalText(std::string_view text);
  // The element's character data.
  std::string MarshalXML() const { return ToString(); }
  // Reads the element's character data; unchanged on error.
  errors::Error UnmarshalXML(std::string_view charData);

  // As a SQL parameter: the canonical text.
  helpers::SqlValue Value() const { return helpers::SqlValue{ToString()}; }
  // From a SQL column: a text or bytes through FromString (the value is set
  // even when that fails, then to 0), a double through FromFloat; any other
  // kind, NULL included, is refused and the receiver left unchanged.
  errors::Error Scan(const helpers::SqlValue& src);

  // Sums and differences are those of the raw integers (wrapping outside the
  // 64-bit range), as for any integer-backed value.
  friend constexpr Decimal operator+(Decimal a, Decimal b) {
    return Decimal(detail::WrapAdd(a.raw, b.raw));
  }
  friend constexpr Decimal operator-(Decimal a, Decimal b) {
    return Decimal(detail::WrapSub(a.raw, b.raw));
  }
  friend constexpr Decimal operator-(Decimal a) { return Decimal(detail::WrapNeg(a.raw)); }
  constexpr Decimal& operator+=(Decimal b) { return *this = *this + b; }
  constexpr Decimal& operator-=(Decimal b) { return *this = *this - b; }

  friend constexpr bool operator==(Decimal, Decimal) = default;
  friend constexpr auto operator<=>(Decimal, Decimal) = default;
};

// The smallest number, -922337203685477.5808.
inline constexpr Decimal Min{INT64_MIN};
// The largest number, 922337203685477.5807; some records use it as "none".
inline constexpr Decimal Max{INT64_MAX};

}  // namespace omnix::decimal
