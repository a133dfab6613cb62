// Arithmetic of Variants. The receiver's kind picks the rule and the right
// operand's kind the variant of it; every operation without a number to give
// (an empty operand, a text that is no number, a zero divisor, date + date)
// gives the empty value. Integer and decimal results wrap around in 64 bits;
// float results follow IEEE 754.
#include <cmath>

#include "model/variant/convert.h"
#include "model/variant/internal.h"
#include "model/variant/variant.h"

namespace omnix::variant {

namespace {

using decimal::detail::WrapAdd;
using decimal::detail::WrapMul;
using decimal::detail::WrapNeg;
using decimal::detail::WrapSub;

enum class Op { kPlus, kMinus, kMult, kDiv, kDivInt, kMod, kExp };

// The right operand for the rules of a number receiver: empty when there is
// none to compute with (the empty value or a text that is no number).
bool NoOperand(const Variant& p) {
  if (p.IsEmpty()) return true;
  return p.getType() == TypeRString && internal::ReadNumber(p.AsText()).IsEmpty();
}

Variant FloatOp(double f, Op op, const Variant& p) {
  if (NoOperand(p)) return Variant();
  switch (op) {
    case Op::kPlus:
      return RFloat(f + p.toFloat64());
    case Op::kMinus:
      return RFloat(f - p.toFloat64());
    case Op::kMult:
      return RFloat(f * p.toFloat64());
    case Op::kDiv: {
      const double x = p.toFloat64();
      if (x == 0) return Variant();
      return RFloat(f / x);
    }
    case Op::kDivInt: {
      const double x = p.toFloat64();
      if (x == 0) return Variant();
      return RInt(FloatToInt(f / x));
    }
    case Op::kMod: {
      const int64_t m = p.toInt();
      if (m == 0) return Variant();
      return RFloat(FloatMod(f, m));
    }
    case Op::kExp: {
      const double x = p.toFloat64();
      if (f < 0 && x != std::trunc(x)) return Variant();
      return RFloat(std::pow(f, x));
    }
  }
  return Variant();
}

Variant DecimalOp(int64_t r, Op op, const Variant& p) {
  if (NoOperand(p)) return Variant();
  const double rf = static_cast<double>(r) / 10000.0;
  const Type pk = p.getType();
  switch (op) {
    case Op::kPlus:
      if (pk == TypeRFloat) return RFloat(rf + p.AsFloat64());
      return RDecimal(decimal::Decimal(WrapAdd(r, p.toDecimal().raw)));
    case Op::kMinus:
      if (pk == TypeRFloat) return RFloat(rf - p.AsFloat64());
      return RDecimal(decimal::Decimal(WrapSub(r, p.toDecimal().raw)));
    case Op::kMult:
      if (pk == TypeRFloat) return RFloat(rf * p.AsFloat64());
      return RDecimal(decimal::Decimal(DecimalProduct(r, p.toDecimal().raw)));
    case Op::kDiv:
      if (pk == TypeRDecimal) {
        const int64_t q = p.AsDecimal().raw;
        if (q == 0) return Variant();
        // Exact when r × 10000 is a multiple of q; the product is formed in
        // 128 bits so that large values cannot pass the test by wrapping.
        const __int128 scaled = static_cast<__int128>(r) * decimal::Decimals;
        if (scaled % q == 0) return RDecimal(decimal::Decimal(static_cast<int64_t>(scaled / q)));
        return RFloat(rf / (static_cast<double>(q) / 10000.0));
      }
      if (pk == TypeRInt) {
        const int64_t m = p.AsInt();
        if (m == 0) return Variant();
        if (RemInt(r, m) == 0) return RDecimal(decimal::Decimal(QuoInt(r, m)));
        return RFloat(rf / static_cast<double>(m));
      }
      {
        const double x = p.toFloat64();
        if (x == 0) return Variant();
        return RFloat(rf / x);
      }
    case Op::kDivInt: {
      const int64_t q = p.toDecimal().raw;
      if (q == 0) return Variant();
      return RDecimal(decimal::Decimal(WrapMul(QuoInt(r, q), decimal::Decimals)));
    }
    case Op::kMod: {
      const int64_t q = p.toDecimal().raw;
      if (q == 0) return Variant();
      return RDecimal(decimal::Decimal(RemInt(r, q)));
    }
    case Op::kExp:
      return FloatOp(rf, op, p);
  }
  return Variant();
}

Variant IntOp(int64_t n, Op op, const Variant& p) {
  if (NoOperand(p)) return Variant();
  const Type pk = p.getType();
  if (op == Op::kMod) {
    const int64_t m = p.toInt();
    if (m == 0) return Variant();
    return RInt(RemInt(n, m));
  }
  if (pk == TypeRBool || pk == TypeRInt) {
    const int64_t m = pk == TypeRInt ? p.AsInt() : (p.AsBool() ? 1 : 0);
    switch (op) {
      case Op::kPlus:
        return RInt(WrapAdd(n, m));
      case Op::kMinus:
        return RInt(WrapSub(n, m));
      case Op::kMult:
        return RInt(WrapMul(n, m));
      case Op::kDiv:
        if (m == 0) return Variant();
        return RFloat(static_cast<double>(n) / static_cast<double>(m));
      case Op::kDivInt:
        if (m == 0) return Variant();
        return RInt(QuoInt(n, m));
      case Op::kExp:
        return RInt(FloatToInt(std::pow(static_cast<double>(n), static_cast<double>(m))));
      case Op::kMod:
        break;
    }
    return Variant();
  }
  if (pk == TypeRDecimal) {
    if (op == Op::kExp) return FloatOp(static_cast<double>(n), op, p);
    return DecimalOp(WrapMul(n, decimal::Decimals), op, p);
  }
  if (op == Op::kExp && pk == TypeRString) {
    // The power of a text is that of the number it holds, so 2 ^ "3" stays
    // an integer.
    return IntOp(n, op, internal::ReadNumber(p.AsText()));
  }
  return FloatOp(static_cast<double>(n), op, p);
}

// The amount that a date or date-time is moved by in plus and minus.
// Integers and bools count whole calendar days; decimals count seconds;
// floats and numeric texts count days with their fraction.
struct Amount {
  enum Kind { kNone, kDays, kSeconds, kFractionalDays } kind = kNone;
  int64_t days = 0;          // kDays
  decimal::Decimal seconds;  // kSeconds
  double fraction = 0;       // kFractionalDays
};

Amount AmountOf(const Variant& p, bool negate) {
  Amount a;
  switch (p.getType()) {
    case TypeRBool:
    case TypeRInt:
      a.kind = Amount::kDays;
      a.days = p.toInt();
      if (negate) a.days = WrapNeg(a.days);
      break;
    case TypeRDecimal:
      a.kind = Amount::kSeconds;
      a.seconds = negate ? -p.AsDecimal() : p.AsDecimal();
      break;
    case TypeRFloat:
      a.kind = Amount::kFractionalDays;
      a.fraction = negate ? -p.AsFloat64() : p.AsFloat64();
      break;
    case TypeRString:
      if (!internal::ReadNumber(p.AsText()).IsEmpty()) {
        a.kind = Amount::kFractionalDays;
        a.fraction = negate ? -p.toFloat64() : p.toFloat64();
      }
      break;
    default:
      break;  // empty, dates and date-times are no amount
  }
  return a;
}

Variant MoveDateTime(const datetime::DateTime& t, const Amount& a) {
  switch (a.kind) {
    case Amount::kDays:
      // Calendar days in the value's own zone: across a change of daylight
      // saving time a day is not 24 hours.
      return RawRDateTime(t.AddDate(0, 0, static_cast<int>(a.days)));
    case Amount::kSeconds:
      return RawRDateTime(AddSeconds(t, a.seconds));
    case Amount::kFractionalDays:
      return RawRDateTime(AddDays(t, a.fraction));
    case Amount::kNone:
      break;
  }
  return Variant();
}

Variant DateTimeOp(const datetime::DateTime& t, Op op, const Variant& p) {
  if (p.IsEmpty()) return Variant();
  switch (op) {
    case Op::kPlus:
      return MoveDateTime(t, AmountOf(p, false));
    case Op::kMinus:
      if (p.getType() == TypeRDateTime || p.getType() == TypeRDate) {
        return RFloat(DaysBetween(t, p.toDateTime()));
      }
      return MoveDateTime(t, AmountOf(p, true));
    default:
      return FloatOp(DateTimeToFloat64(t), op, p);
  }
}

Variant DateOp(date::Date d, Op op, const Variant& p) {
  if (p.IsEmpty()) return Variant();
  switch (op) {
    case Op::kPlus:
    case Op::kMinus: {
      if (op == Op::kMinus && p.getType() == TypeRDate) {
        return RInt(DateToInt(d) - DateToInt(p.AsDate()));
      }
      if (op == Op::kMinus && p.getType() == TypeRDateTime) {
        return RFloat(DaysBetween(DateToDateTime(d), p.AsDateTime()));
      }
      const Amount a = AmountOf(p, op == Op::kMinus);
      if (a.kind == Amount::kDays) {
        return RawRDate(date::PeriodOfDays(static_cast<int32_t>(static_cast<uint32_t>(
                                               WrapAdd(d.DaysSinceEpoch(), a.days))))
                            .Date());
      }
      // Seconds and fractions of a day make a date-time of midnight UTC.
      return MoveDateTime(DateToDateTime(d), a);
    }
    default:
      return FloatOp(DateToFloat64(d), op, p);
  }
}

Variant Compute(const Variant& s, Op op, const Variant& p) {
  switch (s.getType()) {
    case TypeRBool:
      return IntOp(s.AsBool() ? 1 : 0, op, p);
    case TypeRString: {
      const Variant n = internal::ReadNumber(s.AsText());
      return n.IsEmpty() ? n : Compute(n, op, p);
    }
    case TypeRInt:
      return IntOp(s.AsInt(), op, p);
    case TypeRFloat:
      return FloatOp(s.AsFloat64(), op, p);
    case TypeRDecimal:
      return DecimalOp(s.AsDecimal().raw, op, p);
    case TypeRDateTime:
      return DateTimeOp(s.AsDateTime(), op, p);
    case TypeRDate:
      return DateOp(s.AsDate(), op, p);
  }
  return Variant();  // the empty receiver
}

}  // namespace

Variant Variant::plus(const Variant& p) const { return Compute(*this, Op::kPlus, p); }
Variant Variant::minus(const Variant& p) const { return Compute(*this, Op::kMinus, p); }
Variant Variant::mult(const Variant& p) const { return Compute(*this, Op::kMult, p); }
Variant Variant::div(const Variant& p) const { return Compute(*this, Op::kDiv, p); }
Variant Variant::divInt(const Variant& p) const { return Compute(*this, Op::kDivInt, p); }
Variant Variant::mod(const Variant& p) const { return Compute(*this, Op::kMod, p); }
Variant Variant::exp(const Variant& p) const { return Compute(*this, Op::kExp, p); }

}  // namespace omnix::variant
