// Equality and ordering of Variants. The receiver's kind decides how a mixed
// pair is compared; the common pairs read the other value directly and only
// the rest go through the generic conversions. Numbers are compared without
// floating point where the scales allow (integers against decimals by
// multiplying by 10000).
#include <string_view>

#include "lib/helpers/unicode.h"
#include "model/variant/convert.h"
#include "model/variant/variant.h"

namespace omnix::variant {

namespace {

using decimal::detail::WrapMul;

// Texts in unsigned byte order (string_view compares bytes as unsigned).
int ByteOrder(std::string_view a, std::string_view b) { return a.compare(b); }

bool TextEquals(std::string_view a, std::string_view b, bool caseSensitive) {
  return caseSensitive ? a == b : helpers::EqualFold(a, b);
}

// The three-way result of the receiver's text against a text. The collator is
// consulted only when both sides are texts and decides unless it sees no
// difference.
int TextOrder(std::string_view x, std::string_view t, const Collator* collator) {
  if (collator != nullptr) {
    if (const int c = collator->Compare(x, t); c != 0) return c;
  }
  return ByteOrder(x, t);
}

// The ordering tables, written once for `less` (want < 0) and `greater`
// (want > 0): each comparison yields a three-way result whose sign is tested.
template <class T>
int Cmp(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

int DateTimeCmp(const datetime::DateTime& a, const datetime::DateTime& b) {
  if (a.Before(b)) return -1;
  if (a.After(b)) return 1;
  return 0;
}

// A three-way result of the receiver against v; empty, text and same-kind
// cases that the tables give separately for `less` and `greater` are handled
// by the callers.
int OrderAgainst(const Variant& x, const Variant& v, const Collator* collator) {
  const Type vk = v.getType();
  switch (x.getType()) {
    case TypeRBool: {
      const int64_t n = x.AsBool() ? 1 : 0;
      switch (vk) {
        case TypeRString:
          return ByteOrder(x.AsBool() ? "1" : "0", v.AsText());
        case TypeRDecimal:
          return Cmp(WrapMul(n, decimal::Decimals), v.AsDecimal().raw);
        case TypeRFloat:
          return Cmp(static_cast<double>(n), v.AsFloat64());
        case TypeRInt:
          return Cmp(n, v.AsInt());
        case TypeRDateTime:
          return DateTimeCmp(IntToDateTime(n), v.AsDateTime());
        default:  // date
          return Cmp(n, v.toInt());
      }
    }
    case TypeRString:
      if (vk == TypeRString) return TextOrder(x.AsText(), v.AsText(), collator);
      return ByteOrder(x.AsText(), v.toString());
    case TypeRInt: {
      const int64_t n = x.AsInt();
      switch (vk) {
        case TypeRString:
          return ByteOrder(x.toString(), v.AsText());
        case TypeRInt:
          return Cmp(n, v.AsInt());
        case TypeRDecimal:
          return Cmp(WrapMul(n, decimal::Decimals), v.AsDecimal().raw);
        case TypeRFloat:
          return Cmp(static_cast<double>(n), v.AsFloat64());
        case TypeRDateTime:
          return DateTimeCmp(IntToDateTime(n), v.AsDateTime());
        default:  // bool or date
          return Cmp(n, v.toInt());
      }
    }
    case TypeRFloat: {
      const double f = x.AsFloat64();
      switch (vk) {
        case TypeRString:
          return ByteOrder(FloatToString(f), v.AsText());
        case TypeRFloat:
          return Cmp(f, v.AsFloat64());
        case TypeRDecimal:
          return Cmp(decimal::Decimal::FromFloat(f).raw, v.AsDecimal().raw);
        case TypeRDateTime:
          return DateTimeCmp(FloatToDateTime(f), v.AsDateTime());
        default:  // bool, int or date
          return Cmp(f, v.toFloat64());
      }
    }
    case TypeRDecimal: {
      const decimal::Decimal r = x.AsDecimal();
      switch (vk) {
        case TypeRString:
          return ByteOrder(r.ToString(), v.AsText());
        case TypeRDecimal:
          return Cmp(r.raw, v.AsDecimal().raw);
        case TypeRDateTime:
          return DateTimeCmp(FloatToDateTime(r.ToFloat64()), v.AsDateTime());
        default:  // bool, int, float or date
          return Cmp(r.raw, v.toDecimal().raw);
      }
    }
    case TypeRDateTime: {
      const datetime::DateTime t = x.AsDateTime();
      if (vk == TypeRString) return ByteOrder(t.ToString(), v.AsText());
      return DateTimeCmp(t, vk == TypeRDateTime ? v.AsDateTime() : v.toDateTime());
    }
    case TypeRDate: {
      const int32_t d = x.AsDate().DaysSinceEpoch();
      if (vk == TypeRString) return ByteOrder(x.AsDate().String(), v.AsText());
      const date::Date u = vk == TypeRDate ? v.AsDate() : v.toDate();
      return Cmp(d, static_cast<int32_t>(u.DaysSinceEpoch()));
    }
  }
  return 0;
}

// The receiver against the empty value, as a three-way result.
int OrderAgainstEmpty(const Variant& x) {
  switch (x.getType()) {
    case TypeRBool:
      // false and true both order "after" nothing only when true: less is
      // always false, greater is x.
      return x.AsBool() ? 1 : 0;
    case TypeRString:
      return x.AsText().empty() ? 0 : 1;
    case TypeRInt:
      return Cmp(x.AsInt(), int64_t{0});
    case TypeRFloat:
      return Cmp(x.AsFloat64(), 0.0);
    case TypeRDecimal:
      return Cmp(x.AsDecimal().raw, int64_t{0});
    case TypeRDateTime:
      return DateTimeCmp(x.AsDateTime(), IntToDateTime(0));
    case TypeRDate:
      return Cmp(static_cast<int32_t>(x.AsDate().DaysSinceEpoch()), kDayScaleZero);
  }
  return 0;
}

// Whether the receiver orders before (want -1) or after (want +1) v.
bool Ordered(const Variant& x, const Variant& v, const Collator* collator, int want) {
  if (v.IsEmpty()) return OrderAgainstEmpty(x) == want;
  if (x.getType() == TypeRBool && v.getType() == TypeRBool) {
    // true orders before false.
    return want < 0 ? (x.AsBool() && !v.AsBool()) : (!x.AsBool() && v.AsBool());
  }
  const int c = OrderAgainst(x, v, collator);
  return want < 0 ? c < 0 : c > 0;
}

}  // namespace

bool Variant::less(const Variant& v, const Collator* collator) const {
  if (IsEmpty()) return v.IsEmpty() ? false : Ordered(v, *this, collator, +1);
  return Ordered(*this, v, collator, -1);
}

bool Variant::greater(const Variant& v, const Collator* collator) const {
  if (IsEmpty()) return v.IsEmpty() ? false : Ordered(v, *this, collator, -1);
  return Ordered(*this, v, collator, +1);
}

bool Variant::equals(const Variant& v, bool caseSensitive) const {
  if (IsEmpty()) return v.IsEmpty() || v.equals(*this, caseSensitive);
  const Type vk = v.getType();
  switch (kind_) {
    case TypeRBool:
      if (vk == TypeEmpty) return !u_.b;
      return u_.b == v.toBool();
    case TypeRString:
      switch (vk) {
        case TypeEmpty:
          return AsText().empty();
        case TypeRBool:
          return TextToBool(AsText()) == v.AsBool();
        case TypeRString:
          return TextEquals(AsText(), v.AsText(), caseSensitive);
        default:
          return TextEquals(AsText(), v.toString(), caseSensitive);
      }
    case TypeRInt:
      switch (vk) {
        case TypeEmpty:
          return u_.i == 0;
        case TypeRBool:
          return (u_.i != 0) == v.AsBool();
        case TypeRString:
          return toString() == v.AsText();
        case TypeRDecimal:
          return WrapMul(u_.i, decimal::Decimals) == v.AsDecimal().raw;
        case TypeRFloat:
          return static_cast<double>(u_.i) == v.AsFloat64();
        case TypeRDateTime:
          return IdenticalDateTime(IntToDateTime(u_.i), v.AsDateTime());
        case TypeRInt:
          return u_.i == v.AsInt();
        default:  // date
          return u_.i == v.toInt();
      }
    case TypeRFloat:
      switch (vk) {
        case TypeEmpty:
          return u_.f == 0;
        case TypeRBool:
          return (u_.f != 0) == v.AsBool();
        case TypeRString:
          return FloatToString(u_.f) == v.AsText();
        case TypeRDecimal:
          return decimal::Decimal::FromFloat(u_.f).raw == v.AsDecimal().raw;
        case TypeRDateTime:
          return IdenticalDateTime(FloatToDateTime(u_.f), v.AsDateTime());
        default:  // int, float or date
          return v.toFloat64() == u_.f;
      }
    case TypeRDecimal:
      switch (vk) {
        case TypeEmpty:
          return u_.d.raw == 0;
        case TypeRBool:
          return (u_.d.raw != 0) == v.AsBool();
        case TypeRString:
          return u_.d.ToString() == v.AsText();
        case TypeRDateTime:
          return IdenticalDateTime(FloatToDateTime(u_.d.ToFloat64()), v.AsDateTime());
        default:  // int, float, decimal or date
          return u_.d.raw == v.toDecimal().raw;
      }
    case TypeRDateTime: {
      const datetime::DateTime t = AsDateTime();
      switch (vk) {
        case TypeEmpty:
          return t.IsZero();
        case TypeRBool:
          return !t.IsZero() == v.AsBool();
        case TypeRString:
          return t.ToString() == v.AsText();
        default:
          return IdenticalDateTime(v.toDateTime(), t);
      }
    }
    case TypeRDate:
      switch (vk) {
        case TypeEmpty:
          return u_.date.IsZero();
        case TypeRBool:
          return !u_.date.IsZero() == v.AsBool();
        case TypeRString:
          return u_.date.String() == v.AsText();
        default:
          return IdenticalDate(v.toDate(), u_.date);
      }
  }
  return false;
}

}  // namespace omnix::variant
