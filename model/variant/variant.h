// Variant: the dynamically typed scalar value of the system.
//
// Field values, formula results, event settings, the values of data rows,
// history entries and API parameters all travel as Variants. A Variant is the
// empty value or one of seven kinds:
//
//   TypeRBool 1      a boolean
//   TypeRString 2    a text: bytes (UTF-8 in practice), kept byte for byte
//   TypeRInt 3       a signed 64-bit integer
//   TypeRFloat 4     a 64-bit IEEE 754 float
//   TypeRDecimal 5   a Decimal (ten-thousandths)
//   TypeRDateTime 6  a DateTime (instant, zone and has-zone flag)
//   TypeRDate 7      a Date (day number and defined flag)
//
// Three rules hold for every kind:
//   - Numbers and dates share one scale: a number used as a date counts days
//     from 1899-12-30; a date or date-time used as a number is its distance in
//     days from 1899-12-30. A date-time plus a decimal adds seconds, plus an
//     integer or float adds days.
//   - Conversions never fail: what cannot be converted gives the target's
//     default (0, false, the empty text, 1899-12-30).
//   - Arithmetic without a number to give (an empty operand, a text that is no
//     number, a zero divisor, date + date) gives the empty value.
//
// A Variant is immutable and cheap to copy: numbers, dates, date-times and
// texts of up to 22 bytes live inside the 32-byte value; longer texts share
// one immutable, reference-counted buffer between copies. Any number of
// threads may read the same Variant.
//
// The operations keep their lower-case names (abs, plus, toString, ...). They
// also answer for the empty value, as the package functions do (ToString of
// the empty value is the empty text, Less(empty, v) is v.greater(empty),
// empty.plus(v) is empty, ...). The left operand decides how a mixed pair is
// compared or computed: 3 + "2" is the float 5, "2" + 3 the integer 5.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/log/errors/errors.h"
#include "model/date/date.h"
#include "model/date/time.h"
#include "model/datetime/datetime.h"
#include "model/decimal/decimal.h"
#include "model/variant/collator.h"

namespace omnix::variant {

// The kind of a Variant.
using Type = int64_t;

inline constexpr Type TypeEmpty = 0;
inline constexpr Type TypeRBool = 1;
inline constexpr Type TypeRString = 2;
inline constexpr Type TypeRInt = 3;
inline constexpr Type TypeRFloat = 4;
inline constexpr Type TypeRDecimal = 5;
inline constexpr Type TypeRDateTime = 6;
inline constexpr Type TypeRDate = 7;

class Variant;

// ---- Constructors ------------------------------------------------------------

Variant RBool(bool v);
// The empty text stays a text; it is not the empty value.
Variant RString(std::string_view v);
Variant RInt(int64_t v);
Variant RFloat(double v);
Variant RDecimal(decimal::Decimal v);
// An empty date (not defined, 0001-01-01 or 1899-12-30) is stored as
// 1899-12-30 (defined).
Variant RDate(date::Date v);
// A date-time for which IsZero holds is stored as datetime::ZeroDate().
Variant RDateTime(const datetime::DateTime& v);
// The date or date-time kind holding v exactly as given, without the
// replacement of empty values that RDate and RDateTime make: the element of a
// date or date-time list.
Variant RawRDate(date::Date v);
Variant RawRDateTime(const datetime::DateTime& v);

class Variant {
 public:
  // The empty value.
  Variant() noexcept = default;
  Variant(const Variant& o) noexcept : u_(o.u_), kind_(o.kind_), textLen_(o.textLen_) {
    if (HoldsLongText()) AddRef();
  }
  Variant(Variant&& o) noexcept : u_(o.u_), kind_(o.kind_), textLen_(o.textLen_) {
    o.kind_ = TypeEmpty;
    o.textLen_ = 0;
  }
  Variant& operator=(const Variant& o) noexcept {
    if (this != &o) *this = Variant(o);
    return *this;
  }
  Variant& operator=(Variant&& o) noexcept {
    if (this != &o) {
      if (HoldsLongText()) Release();
      u_ = o.u_;
      kind_ = o.kind_;
      textLen_ = o.textLen_;
      o.kind_ = TypeEmpty;
      o.textLen_ = 0;
    }
    return *this;
  }
  ~Variant() {
    if (HoldsLongText()) Release();
  }

  // ---- The operations of every kind --------------------------------------

  // The absolute value: numbers lose their sign (the most negative integer
  // stays as it is), a text is read as a number first (the empty value when
  // it is none), bools, dates and date-times stay as they are.
  Variant abs() const;
  // Quotient; integer by integer gives a float (7 / 2 = 3.5).
  Variant div(const Variant& p) const;
  // Quotient cut toward zero.
  Variant divInt(const Variant& p) const;
  // Equality; caseSensitive matters only for a text receiver, which then
  // compares under Unicode simple case folding when it is false.
  bool equals(const Variant& v, bool caseSensitive) const;
  // Power.
  Variant exp(const Variant& p) const;
  Type getType() const { return kind_; }
  // Whether the receiver orders after v. The collator (may be null) is used
  // only when both are texts; where it finds them equal, byte order decides.
  bool greater(const Variant& v, const Collator* collator) const;
  // Whether arithmetic may use the value: every kind but a text that
  // ParseNumber refuses (and the empty value).
  bool isNumeric() const;
  // Whether the receiver orders before v (see greater).
  bool less(const Variant& v, const Collator* collator) const;
  Variant minus(const Variant& p) const;
  // Remainder, with the sign of the receiver.
  Variant mod(const Variant& p) const;
  Variant mult(const Variant& p) const;
  Variant plus(const Variant& p) const;

  bool toBool() const;
  date::Date toDate() const;
  datetime::DateTime toDateTime() const;
  decimal::Decimal toDecimal() const;
  double toFloat64() const;
  int64_t toInt() const;
  // The value as JSON text; hashDates frames dates and date-times with "#"
  // inside the quotes. The empty value gives "" (an empty JSON string).
  std::string toJSON(bool hashDates) const;
  std::string toString() const;
  // toString, with dates and date-times in the layout df (empty: standard).
  std::string toStringWithDateFormat(std::string_view df) const;
  // The numeric value: numbers themselves, dates as float days, a text read
  // leniently (Decimal::Val) as an integer or decimal, a bool as the integer 0.
  Variant val() const;

  // toJSON appended to out, for writers of many values.
  void AppendJSON(std::string& out, bool hashDates) const;

  // ---- The JSON codec form -----------------------------------------------
  // How a Variant is written inside a record or map: bool as true or false,
  // text as a string, int and decimal as numbers, float in the shortest form
  // (exponent form below 1e-6 and from 1e21), date and date-time as their
  // MarshalJSON strings (no number signs), the empty value as null. A float
  // that is NaN or infinite has no JSON form: the call fails and appends
  // nothing.
  errors::Error AppendMarshalJSON(std::string& out) const;
  errors::Result<std::string> MarshalJSON() const;

  // ---- Direct access for typed fast paths ----------------------------------
  // Each requires the matching kind; anything else is a caller error.
  bool IsEmpty() const { return kind_ == TypeEmpty; }
  bool AsBool() const { return u_.b; }
  int64_t AsInt() const { return u_.i; }
  double AsFloat64() const { return u_.f; }
  decimal::Decimal AsDecimal() const { return u_.d; }
  date::Date AsDate() const { return u_.date; }
  datetime::DateTime AsDateTime() const;
  // The text's bytes; valid as long as this Variant (or a copy) lives.
  std::string_view AsText() const;

 private:
  friend Variant RBool(bool v);
  friend Variant RString(std::string_view v);
  friend Variant RInt(int64_t v);
  friend Variant RFloat(double v);
  friend Variant RDecimal(decimal::Decimal v);
  friend Variant RawRDate(date::Date v);
  friend Variant RawRDateTime(const datetime::DateTime& v);

  // A text too long to live inside the value: shared by all copies, never
  // changed, freed with the last reference.
  struct LongText;

  // A DateTime taken apart so that the value stays 32 bytes.
  struct DateTimeRep {
    int64_t sec;         // Unix seconds of the instant
    int32_t nsec;        // 0 to 999999999
    bool hasZone;        // the DateTime's has-zone flag
    date::Location loc;  // the zone the instant is shown in
  };

  // Texts up to this many bytes are held inside the value.
  static constexpr size_t kInlineText = 22;
  // textLen_ of a text held in a LongText.
  static constexpr uint8_t kLongText = 0xFF;

  union Payload {
    bool b;
    int64_t i;
    double f;
    decimal::Decimal d;
    date::Date date;
    DateTimeRep dt;
    char text[kInlineText];
    LongText* longText;
    Payload() : i(0) {}
  };

  bool HoldsLongText() const { return kind_ == TypeRString && textLen_ == kLongText; }
  // Share or drop the long text (HoldsLongText() must hold).
  void AddRef() noexcept;
  void Release() noexcept;

  Payload u_;            // the value of the kind
  uint8_t kind_ = 0;     // the Type, TypeEmpty to TypeRDate
  uint8_t textLen_ = 0;  // inline text: its length; kLongText: held in u_.longText
};

static_assert(sizeof(Variant) == 32);

// ---- Package functions that accept the empty value -------------------------

inline Type GetType(const Variant& v) { return v.getType(); }
inline bool IsEmpty(const Variant& v) { return v.IsEmpty(); }
inline bool IsInt(const Variant& v) { return v.getType() == TypeRInt; }
inline bool IsString(const Variant& v) { return v.getType() == TypeRString; }
// false for the empty value.
inline bool ToBool(const Variant& value) { return value.toBool(); }
// 0 for the empty value.
inline int64_t ToInt(const Variant& value) { return value.toInt(); }
inline double ToFloat64(const Variant& value) { return value.toFloat64(); }
inline decimal::Decimal ToDecimal(const Variant& value) { return value.toDecimal(); }
// The empty text for the empty value.
inline std::string ToString(const Variant& value) { return value.toString(); }
inline std::string ToStringWithDateFormat(const Variant& value, std::string_view df) {
  return value.toStringWithDateFormat(df);
}
// 1899-12-30 (defined) for the empty value.
inline date::Date ToDate(const Variant& value) { return value.toDate(); }
// datetime::ZeroDate() for the empty value.
inline datetime::DateTime ToDateTime(const Variant& value) { return value.toDateTime(); }
// "" (an empty JSON string, not null) for the empty value.
inline std::string ToJSON(const Variant& v, bool hashDates) { return v.toJSON(hashDates); }
// The integer 0 for the empty value.
inline Variant Val(const Variant& v) { return v.val(); }

// Reads a number from a text: "," counts as ".", no point gives an integer
// (ParseInt), one point with up to four digits after it a decimal
// (Decimal::FromString), with more digits a float (ParseFloat); two or more
// points fail with "not a number". On failure the value is empty and the
// error is that of the reader that failed.
errors::Result<Variant> ParseNumber(std::string_view s);

// ---- Comparison --------------------------------------------------------------
// Never fail; the empty value compares with every kind (it equals 0, false,
// the empty text and 1899-12-30, and orders where they do).

inline bool Equals(const Variant& l, const Variant& r, bool caseSensitive) {
  return l.equals(r, caseSensitive);
}
inline bool NotEquals(const Variant& l, const Variant& r, bool caseSensitive) {
  return !l.equals(r, caseSensitive);
}
inline bool Less(const Variant& l, const Variant& r, const Collator* collator) {
  return l.less(r, collator);
}
inline bool Greater(const Variant& l, const Variant& r, const Collator* collator) {
  return l.greater(r, collator);
}
inline bool LessOrEquals(const Variant& l, const Variant& r, const Collator* collator) {
  return !l.greater(r, collator);
}
inline bool GreaterOrEquals(const Variant& l, const Variant& r, const Collator* collator) {
  return !l.less(r, collator);
}

}  // namespace omnix::variant
