// Values that cross between the event file and the program.
//
// A statement parameter is an Arg; what a column gives is a Value, decided by
// the column's storage class and its declared type:
//
//   storage   declared type                 Value
//   INTEGER   DATE, DATETIME, TIMESTAMP     instant: Unix seconds, or Unix
//                                           milliseconds beyond +-1e12, in UTC
//   INTEGER   BOOL, BOOLEAN                 flag: any non-zero number is true
//   INTEGER   anything else                 64-bit integer
//   REAL      any                           64-bit float
//   TEXT      DATE, DATETIME, TIMESTAMP     instant read with kTimestampFormats
//                                           (a trailing "Z" ignored, no offset
//                                           means UTC); a text that fits none
//                                           reads as the zero instant
//   TEXT      anything else                 text
//   BLOB      any                           bytes
//   NULL      any                           NULL
//
// Declared types are compared without regard to case and must match whole
// ("DATETIME", never "DATETIME WITH ZONE").
//
// Parameters go the other way: a flag is written as the integer 1 or 0, an
// instant as text in kTimestampLayout in its own zone offset
// ("2024-05-17 00:00:00+00:00"), a type with Value() (Decimal, Date) as the
// SqlValue it gives.
//
// One rule for flags holds everywhere: a number read as a flag is true
// exactly when it is not 0, whatever the column's declared type, so a BOOL
// column holding 2 or -1 reads as true.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "lib/helpers/sqlvalue.h"
#include "lib/log/errors/errors.h"
#include "model/date/time.h"

namespace omnix::sqlite {

// A column value after its declared type was applied (see the top of this file).
using Value = std::variant<helpers::SqlNull, int64_t, double, bool, std::string, helpers::SqlBytes,
                           date::Time>;

// The text form in which instants are written into the file.
inline constexpr std::string_view kTimestampLayout = "2006-01-02 15:04:05.999999999-07:00";

// The forms in which instants are read, tried in this order: with seconds
// (and any fraction) and offset, without offset, to the minute, the date alone;
// each with a blank or a "T" between date and time.
inline constexpr std::array<std::string_view, 9> kTimestampFormats = {
    "2006-01-02 15:04:05.999999999-07:00",
    "2006-01-02T15:04:05.999999999-07:00",
    "2006-01-02 15:04:05.999999999",
    "2006-01-02T15:04:05.999999999",
    "2006-01-02 15:04:05",
    "2006-01-02T15:04:05",
    "2006-01-02 15:04",
    "2006-01-02T15:04",
    "2006-01-02",
};

// The instant as it is written into the file.
std::string FormatTimestamp(const date::Time& t);
// A DATE/DATETIME/TIMESTAMP column's text as an instant; the zero instant when
// no form fits. The forms the file actually holds (the store's own and the
// schema's defaults) are read directly; other texts go through the layouts.
date::Time ParseTimestamp(std::string_view text);

namespace detail {
// ParseTimestamp through the layouts alone, which the direct reading must
// match (tests compare the two); text has no trailing "Z".
date::Time ParseTimestampByLayouts(std::string_view text);
}  // namespace detail

// The name of a Value's kind as error texts show it.
const char* ValueTypeName(const Value& v);

// Types that hand a SQL value over as a parameter (Decimal, Date).
template <class T>
concept Valuer = requires(const T& t) {
  { t.Value() } -> std::convertible_to<helpers::SqlValue>;
};

// Types that read themselves from a SQL value (Decimal, Date).
template <class T>
concept Scanner = requires(T& t, const helpers::SqlValue& v) {
  { t.Scan(v) } -> std::convertible_to<errors::Error>;
};

// A text parameter bound from where it lies, without a copy; the text must
// outlive the statement call it is given to.
struct TextRef {
  std::string_view text;
};

// A statement parameter.
class Arg {
 public:
  // What is bound: an unsigned value is kept apart so that one beyond the
  // range of a signed 64-bit integer fails when it is bound instead of
  // turning negative.
  using Storage = std::variant<helpers::SqlNull, int64_t, uint64_t, double, std::string,
                               helpers::SqlBytes, date::Time, TextRef>;

  Arg() = default;  // NULL
  Arg(std::nullptr_t) {}
  Arg(helpers::SqlNull) {}
  Arg(bool b) : v_(int64_t{b ? 1 : 0}) {}
  template <std::integral I>
  requires(!std::same_as<I, bool> && !std::same_as<I, char>) Arg(I i)
      : v_(std::conditional_t<std::is_signed_v<I>, int64_t, uint64_t>(i)) {}
  Arg(double d) : v_(d) {}
  Arg(float f) : v_(static_cast<double>(f)) {}
  Arg(std::string s) : v_(std::move(s)) {}
  Arg(std::string_view s) : v_(std::string(s)) {}
  Arg(const char* s) : v_(std::string(s)) {}
  Arg(helpers::SqlBytes b) : v_(std::move(b)) {}
  Arg(const date::Time& t) : v_(t) {}
  Arg(TextRef t) : v_(t) {}
  Arg(helpers::SqlTime t);
  Arg(const helpers::SqlValue& v);
  template <Valuer V>
  requires(!std::derived_from<V, date::Time>) Arg(const V& v) : Arg(helpers::SqlValue(v.Value())) {}

  const Storage& storage() const { return v_; }

 private:
  Storage v_;  // the value to bind
};

// ---- Reading a Value into a program value ---------------------------------
//
// Each Assign converts src into *dest or fails with a text that names both
// kinds ("converting NULL to int64 is unsupported"); on failure *dest keeps
// what it held. Texts read into numbers and flags are parsed; instants are
// read only from instants.

errors::Error Assign(const Value& src, Value* dest);
errors::Error Assign(const Value& src, helpers::SqlValue* dest);
errors::Error Assign(const Value& src, std::string* dest);
errors::Error Assign(const Value& src, helpers::SqlBytes* dest);
errors::Error Assign(const Value& src, int64_t* dest);
errors::Error Assign(const Value& src, uint64_t* dest);
errors::Error Assign(const Value& src, double* dest);
errors::Error Assign(const Value& src, bool* dest);
errors::Error Assign(const Value& src, date::Time* dest);

namespace detail {
// The integer src, checked against [min, max] of the destination type named `type`.
errors::Result<int64_t> IntInRange(const Value& src, int64_t min, int64_t max, const char* type);
// The SqlValue of src; an instant outside the range of SqlTime fails.
errors::Result<helpers::SqlValue> ToSqlValue(const Value& src);
const char* IntTypeName(size_t bytes, bool isSigned);
}  // namespace detail

// The smaller integer types, with a range check.
// (int64_t and uint64_t take the overloads above, which win over this one.)
template <std::integral I>
requires(!std::same_as<I, bool>) errors::Error Assign(const Value& src, I* dest) {
  if constexpr (!std::is_signed_v<I> && sizeof(I) == sizeof(uint64_t)) {
    uint64_t v = 0;
    if (auto err = Assign(src, &v)) return err;
    *dest = static_cast<I>(v);
  } else {
    auto [v, err] = detail::IntInRange(src, static_cast<int64_t>(std::numeric_limits<I>::min()),
                                       static_cast<int64_t>(std::numeric_limits<I>::max()),
                                       detail::IntTypeName(sizeof(I), std::is_signed_v<I>));
    if (err) return err;
    *dest = static_cast<I>(v);
  }
  return nullptr;
}

inline errors::Error Assign(const Value& src, float* dest) {
  double d = 0;
  if (auto err = Assign(src, &d)) return err;
  *dest = static_cast<float>(d);
  return nullptr;
}

// A nullable column: NULL gives the empty optional.
template <class T>
errors::Error Assign(const Value& src, std::optional<T>* dest) {
  if (std::holds_alternative<helpers::SqlNull>(src)) {
    dest->reset();
    return nullptr;
  }
  T v{};
  if (auto err = Assign(src, &v)) return err;
  *dest = std::move(v);
  return nullptr;
}

// A type that scans itself from a SqlValue.
template <Scanner S>
requires(!std::same_as<S, helpers::SqlValue>) errors::Error Assign(const Value& src, S* dest) {
  auto [v, err] = detail::ToSqlValue(src);
  if (err) return err;
  return dest->Scan(v);
}

}  // namespace omnix::sqlite
