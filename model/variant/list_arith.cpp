// Element-wise arithmetic of lists: the inner loop of column-wise formula
// evaluation.
//
// The receiver's kind and the operand's kind (never its elements) choose the
// rule. A typed rule runs a plain loop over the raw arrays and usually writes
// over the receiver; a pairing without a typed rule (texts, Variants, powers)
// applies the scalar Variant operation to every pair of elements and gives a
// new VariantList. Where an operand is first converted to another kind, or the
// receiver widened, the conversion is one whole-list step before the loop.
//
// Division, integer division and remainder on the typed paths first look for
// a zero divisor. When there is one, none of the typed result is used: the
// whole result comes from the scalar operation on the receiver's untouched
// values, so the elements with a divisor give the same numbers as the typed
// path would, in the scalar's kinds, and the others are empty.
//
// The rules in short (s the receiver, p the operand; "over s" writes the
// result into s and returns it):
//   Bool      s widened once into a new IntList, then as Int.
//   Int       Int or Bool p: +, -, *, quotient, remainder over s; Div a new
//             Float64List. Decimal p: s as a new DecimalList (Mod: p as Int).
//             Float, Date, DateTime, String p: s as a new Float64List (Mod:
//             p as Int). Variant p, and Exp: scalar.
//   Decimal   Decimal p: raw +, -, product, quotient, remainder over s; Div
//             scalar. Float p: s as a new Float64List (Div: a new
//             Float64List; DivInt, Mod: p as Decimal). Int, Bool, Date,
//             DateTime p: p as Decimal (Div: p as Float). String, Variant p:
//             scalar. Exp: as Float.
//   Float64   p as Float (Mod: p as Int), over s; Div a new Float64List.
//             String, Variant p, and Exp: scalar.
//   Date      Plus, Minus: Int or Bool p whole days over s; Decimal (seconds)
//             or Float (days) p: s as a new DateTimeList; Date p: Minus a new
//             IntList of days; DateTime p: Minus a new Float64List of days;
//             Plus of two dates: a VariantList without values. String p:
//             scalar; Variant p: scalar over p. Other operations: s as a new
//             Float64List.
//   DateTime  Plus, Minus: Int or Bool p calendar days, Decimal p seconds,
//             Float p days, over s; Date or DateTime p: Minus a new
//             Float64List of days, Plus no values; String p: scalar; Variant
//             p: scalar over p. Other operations: s as a new Float64List.
//   String, Variant  scalar.
#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "lib/helpers/format/format.h"
#include "model/variant/convert.h"
#include "model/variant/list.h"

namespace omnix::variant {

namespace {

using decimal::detail::WrapAdd;
using decimal::detail::WrapMul;
using decimal::detail::WrapNeg;
using decimal::detail::WrapSub;
using list_detail::ElementVariant;
using list_detail::MakeForOverwrite;

enum class Op { kPlus, kMinus, kMult, kDiv, kDivInt, kMod, kExp };

// The failures of an absent operand where the rule depends on its kind; the
// float rules spell it with a capital letter, and callers see either text.
constexpr char kNewType[] = "new type not implemented";
constexpr char kNewTypeFloat[] = "New type not implemented";

[[noreturn]] void Fail(const char* message) { throw std::invalid_argument(message); }

Variant Apply(const Variant& s, Op op, const Variant& p) {
  switch (op) {
    case Op::kPlus:
      return s.plus(p);
    case Op::kMinus:
      return s.minus(p);
    case Op::kMult:
      return s.mult(p);
    case Op::kDiv:
      return s.div(p);
    case Op::kDivInt:
      return s.divInt(p);
    case Op::kMod:
      return s.mod(p);
    case Op::kExp:
      return s.exp(p);
  }
  return Variant();
}

// ---- The scalar rule ----------------------------------------------------------------

// A new VariantList whose element i is the scalar operation on element i of s
// and of p. An empty receiver element gives an empty element without reading
// the operand's.
template <class S>
RList Scalar(const ListOf<S>& s, Op op, const RList& p, size_t n) {
  return p.Visit([&](const auto& pl) -> RList {
    VariantList out(n);
    for (size_t i = 0; i < n; ++i) {
      if constexpr (std::is_same_v<S, Variant>) {
        if (s[i].IsEmpty()) continue;
      }
      out[i] = Apply(ElementVariant(s[i]), op, ElementVariant(pl[i]));
    }
    return out;
  });
}

// The scalar rule written over the first n elements of the operand, which is
// returned (with any elements past n as they were).
template <class S>
RList ScalarOverOperand(const ListOf<S>& s, Op op, const VariantList& p, size_t n) {
  for (size_t i = 0; i < n; ++i) p[i] = Apply(ElementVariant(s[i]), op, p[i]);
  return p;
}

// A new VariantList of n empty values: the sum of two dates has no value.
RList NoValues(size_t n) { return VariantList(n); }

// Zero divisors are found without a comparison per element, which the
// baseline x86-64 instruction set cannot vectorize for 64-bit values: the top
// bit of x | -x is set exactly when x is not 0, so an AND of these words over
// the whole divisor list keeps its top bit only when no divisor is 0.
constexpr uint64_t kNoZero = ~uint64_t{0};
inline uint64_t NonZeroBit(int64_t x) {
  const auto u = static_cast<uint64_t>(x);
  return u | (0 - u);
}
// A float is +0.0 or -0.0 when its bits without the sign are all 0 (NaN is
// not zero and divides).
inline uint64_t NonZeroBit(double x) {
  const uint64_t u = std::bit_cast<uint64_t>(x) << 1;
  return u | (0 - u);
}
inline bool FoundZero(uint64_t all) { return (all >> 63) == 0; }

// Whether any of the first n elements is a zero divisor.
bool AnyZero(const IntList& p, size_t n) {
  const int64_t* b = p.data();
  uint64_t all = kNoZero;
  for (size_t i = 0; i < n; ++i) all &= NonZeroBit(b[i]);
  return FoundZero(all);
}
bool AnyZero(const DecimalList& p, size_t n) {
  const decimal::Decimal* b = p.data();
  uint64_t all = kNoZero;
  for (size_t i = 0; i < n; ++i) all &= NonZeroBit(b[i].raw);
  return FoundZero(all);
}
bool AnyZero(const Float64List& p, size_t n) {
  const double* b = p.data();
  uint64_t all = kNoZero;
  for (size_t i = 0; i < n; ++i) all &= NonZeroBit(b[i]);
  return FoundZero(all);
}

// FloatToInt of convert.h, inline for the integer quotient of floats: NaN
// and values outside the 64-bit range give the most negative integer. That
// is what the x86-64 conversion instruction gives for them, so there it is
// used as it is.
inline int64_t CutToInt(double f) {
#if defined(__x86_64__)
  return _mm_cvttsd_si64(_mm_set_sd(f));
#else
  constexpr double kLimit = 9223372036854775808.0;  // 2^63, exact as a double
  return f >= -kLimit && f < kLimit ? static_cast<int64_t>(f) : INT64_MIN;
#endif
}

RList IntArith(const IntList& s, Op op, const RList& p, size_t n);
RList FloatArith(const Float64List& s, Op op, const RList& p, size_t n);
RList DecimalArith(const DecimalList& s, Op op, const RList& p, size_t n);
RList DateTimeArith(const DateTimeList& s, Op op, const RList& p, size_t n);

// ---- Integers -----------------------------------------------------------------------------

RList IntByInt(const IntList& s, Op op, const IntList& p, size_t n) {
  int64_t* a = s.data();
  const int64_t* b = p.data();
  switch (op) {
    case Op::kPlus:
      for (size_t i = 0; i < n; ++i) a[i] = WrapAdd(a[i], b[i]);
      return s;
    case Op::kMinus:
      for (size_t i = 0; i < n; ++i) a[i] = WrapSub(a[i], b[i]);
      return s;
    case Op::kMult:
      for (size_t i = 0; i < n; ++i) a[i] = WrapMul(a[i], b[i]);
      return s;
    case Op::kDiv: {
      // The quotient is a float, so it cannot go over s; a zero divisor is
      // noticed on the way and the new list dropped.
      Float64List out = MakeForOverwrite<double>(n);
      double* o = out.data();
      uint64_t all = kNoZero;
      for (size_t i = 0; i < n; ++i) {
        all &= NonZeroBit(b[i]);
        o[i] = static_cast<double>(a[i]) / static_cast<double>(b[i]);
      }
      if (FoundZero(all)) return Scalar(s, op, p, n);
      return out;
    }
    case Op::kDivInt:
      if (AnyZero(p, n)) return Scalar(s, op, p, n);
      for (size_t i = 0; i < n; ++i) a[i] = QuoInt(a[i], b[i]);
      return s;
    case Op::kMod:
      if (AnyZero(p, n)) return Scalar(s, op, p, n);
      for (size_t i = 0; i < n; ++i) a[i] = RemInt(a[i], b[i]);
      return s;
    case Op::kExp:
      break;
  }
  return Scalar(s, op, p, n);
}

RList IntArith(const IntList& s, Op op, const RList& p, size_t n) {
  if (op == Op::kExp) return Scalar(s, op, p, n);
  switch (p.Kind()) {
    case ListKind::kInt:
      return IntByInt(s, op, p.As<IntList>(), n);
    case ListKind::kBool:
      return IntByInt(s, op, p.ToInt(), n);
    case ListKind::kDecimal:
      if (op == Op::kMod) return IntByInt(s, op, p.ToInt(), n);
      return DecimalArith(s.ToDecimal(), op, p, n);
    case ListKind::kDateTime:
    case ListKind::kDate:
    case ListKind::kFloat64:
    case ListKind::kString:
      if (op == Op::kMod) return IntByInt(s, op, p.ToInt(), n);
      if (op == Op::kDivInt) return FloatArith(s.ToFloat64(), op, p.ToFloat64(), n);
      return FloatArith(s.ToFloat64(), op, p, n);
    case ListKind::kVariant:
      return Scalar(s, op, p, n);
    case ListKind::kAbsent:
      break;
  }
  Fail(kNewType);
}

// ---- Floats ---------------------------------------------------------------------------------

RList FloatByFloat(const Float64List& s, Op op, const Float64List& p, size_t n) {
  double* a = s.data();
  const double* b = p.data();
  switch (op) {
    case Op::kPlus:
      for (size_t i = 0; i < n; ++i) a[i] += b[i];
      return s;
    case Op::kMinus:
      for (size_t i = 0; i < n; ++i) a[i] -= b[i];
      return s;
    case Op::kMult:
      for (size_t i = 0; i < n; ++i) a[i] *= b[i];
      return s;
    case Op::kDiv: {
      Float64List out = MakeForOverwrite<double>(n);
      double* o = out.data();
      uint64_t all = kNoZero;
      for (size_t i = 0; i < n; ++i) {
        all &= NonZeroBit(b[i]);
        o[i] = a[i] / b[i];
      }
      if (FoundZero(all)) return Scalar(s, op, p, n);
      return out;
    }
    case Op::kDivInt:
      if (AnyZero(p, n)) return Scalar(s, op, p, n);
      // Cut as the scalar integer quotient cuts, so that a list with a zero
      // divisor somewhere gives the same numbers for the other elements.
      for (size_t i = 0; i < n; ++i) a[i] = static_cast<double>(CutToInt(a[i] / b[i]));
      return s;
    case Op::kMod:
    case Op::kExp:
      break;
  }
  return Scalar(s, op, p, n);
}

// The remainder of floats by whole divisors, keeping the sign of the float.
RList FloatModInt(const Float64List& s, const IntList& p, size_t n) {
  if (AnyZero(p, n)) return Scalar(s, Op::kMod, p, n);
  double* a = s.data();
  const int64_t* b = p.data();
  for (size_t i = 0; i < n; ++i) a[i] = FloatMod(a[i], b[i]);
  return s;
}

RList FloatArith(const Float64List& s, Op op, const RList& p, size_t n) {
  if (op == Op::kExp) return Scalar(s, op, p, n);
  switch (p.Kind()) {
    case ListKind::kFloat64:
      if (op == Op::kMod) return FloatModInt(s, p.ToInt(), n);
      return FloatByFloat(s, op, p.As<Float64List>(), n);
    case ListKind::kInt:
      if (op == Op::kMod) return FloatModInt(s, p.As<IntList>(), n);
      return FloatByFloat(s, op, p.ToFloat64(), n);
    case ListKind::kDecimal:
    case ListKind::kBool:
    case ListKind::kDateTime:
    case ListKind::kDate:
      if (op == Op::kMod) return FloatModInt(s, p.ToInt(), n);
      return FloatByFloat(s, op, p.ToFloat64(), n);
    case ListKind::kString:
    case ListKind::kVariant:
      return Scalar(s, op, p, n);
    case ListKind::kAbsent:
      break;
  }
  Fail(kNewTypeFloat);
}

// ---- Decimals ---------------------------------------------------------------------------------

RList DecimalByDecimal(const DecimalList& s, Op op, const DecimalList& p, size_t n) {
  decimal::Decimal* a = s.data();
  const decimal::Decimal* b = p.data();
  switch (op) {
    case Op::kPlus:
      for (size_t i = 0; i < n; ++i) a[i].raw = WrapAdd(a[i].raw, b[i].raw);
      return s;
    case Op::kMinus:
      for (size_t i = 0; i < n; ++i) a[i].raw = WrapSub(a[i].raw, b[i].raw);
      return s;
    case Op::kMult:
      for (size_t i = 0; i < n; ++i) a[i].raw = DecimalProduct(a[i].raw, b[i].raw);
      return s;
    case Op::kDivInt:
      if (AnyZero(p, n)) return Scalar(s, op, p, n);
      for (size_t i = 0; i < n; ++i) {
        a[i].raw = WrapMul(QuoInt(a[i].raw, b[i].raw), decimal::Decimals);
      }
      return s;
    case Op::kMod:
      if (AnyZero(p, n)) return Scalar(s, op, p, n);
      for (size_t i = 0; i < n; ++i) a[i].raw = RemInt(a[i].raw, b[i].raw);
      return s;
    case Op::kDiv:  // exact decimal or float, element by element
    case Op::kExp:
      break;
  }
  return Scalar(s, op, p, n);
}

// Decimals divided by floats: a new Float64List.
RList DecimalDivFloat(const DecimalList& s, const Float64List& p, size_t n) {
  const decimal::Decimal* a = s.data();
  const double* b = p.data();
  Float64List out = MakeForOverwrite<double>(n);
  double* o = out.data();
  uint64_t all = kNoZero;
  for (size_t i = 0; i < n; ++i) {
    all &= NonZeroBit(b[i]);
    o[i] = a[i].ToFloat64() / b[i];
  }
  if (FoundZero(all)) return Scalar(s, Op::kDiv, p, n);
  return out;
}

RList DecimalArith(const DecimalList& s, Op op, const RList& p, size_t n) {
  if (op == Op::kExp) return FloatArith(s.ToFloat64(), op, p, n);
  switch (p.Kind()) {
    case ListKind::kDecimal:
      return DecimalByDecimal(s, op, p.As<DecimalList>(), n);
    case ListKind::kFloat64:
      if (op == Op::kDiv) return DecimalDivFloat(s, p.As<Float64List>(), n);
      if (op == Op::kDivInt || op == Op::kMod) return DecimalByDecimal(s, op, p.ToDecimal(), n);
      return FloatArith(s.ToFloat64(), op, p, n);
    case ListKind::kInt:
    case ListKind::kBool:
    case ListKind::kDateTime:
    case ListKind::kDate:
      if (op == Op::kDiv) return DecimalDivFloat(s, p.ToFloat64(), n);
      return DecimalByDecimal(s, op, p.ToDecimal(), n);
    case ListKind::kString:
    case ListKind::kVariant:
      return Scalar(s, op, p, n);
    case ListKind::kAbsent:
      break;
  }
  Fail(kNewType);
}

// ---- Dates and date-times -----------------------------------------------------------------------

// Dates moved by whole days (negated for kMinus), over s.
RList DateAddDays(const DateList& s, Op op, const IntList& p, size_t n) {
  date::Date* a = s.data();
  const int64_t* b = p.data();
  for (size_t i = 0; i < n; ++i) {
    const int64_t days = op == Op::kMinus ? WrapNeg(b[i]) : b[i];
    // Day numbers are 32 bits and wrap, as the scalar date addition does.
    a[i] = date::PeriodOfDays(
               static_cast<int32_t>(static_cast<uint32_t>(WrapAdd(a[i].DaysSinceEpoch(), days))))
               .Date();
  }
  return s;
}

RList DateArith(const DateList& s, Op op, const RList& p, size_t n) {
  if (op != Op::kPlus && op != Op::kMinus) return FloatArith(s.ToFloat64(), op, p, n);
  switch (p.Kind()) {
    case ListKind::kInt:
      return DateAddDays(s, op, p.As<IntList>(), n);
    case ListKind::kBool:
      return DateAddDays(s, op, p.ToInt(), n);
    case ListKind::kDecimal:
    case ListKind::kFloat64:
      // Seconds and fractions of a day move midnight UTC of the date.
      return DateTimeArith(s.ToDateTime(), op, p, n);
    case ListKind::kDate: {
      if (op == Op::kPlus) return NoValues(n);
      const date::Date* a = s.data();
      const date::Date* b = p.As<DateList>().data();
      IntList out = MakeForOverwrite<int64_t>(n);
      for (size_t i = 0; i < n; ++i) out[i] = DateToInt(a[i]) - DateToInt(b[i]);
      return out;
    }
    case ListKind::kDateTime:
      if (op == Op::kPlus) return NoValues(n);
      return DateTimeArith(s.ToDateTime(), op, p, n);
    case ListKind::kString:
      return Scalar(s, op, p, n);
    case ListKind::kVariant:
      return ScalarOverOperand(s, op, p.As<VariantList>(), n);
    case ListKind::kAbsent:
      break;
  }
  Fail(kNewType);
}

// Date-times minus date-times (or dates, at 00:00 UTC) in days with fraction.
template <class P>
RList DaysBetweenLists(const DateTimeList& s, const ListOf<P>& p, size_t n) {
  Float64List out = MakeForOverwrite<double>(n);
  for (size_t i = 0; i < n; ++i) {
    if constexpr (std::is_same_v<P, date::Date>) {
      out[i] = DaysBetween(s[i], DateToDateTime(p[i]));
    } else {
      out[i] = DaysBetween(s[i], p[i]);
    }
  }
  return out;
}

RList DateTimeArith(const DateTimeList& s, Op op, const RList& p, size_t n) {
  if (op != Op::kPlus && op != Op::kMinus) return FloatArith(s.ToFloat64(), op, p, n);
  const bool minus = op == Op::kMinus;
  datetime::DateTime* a = s.data();
  switch (p.Kind()) {
    case ListKind::kInt:
    case ListKind::kBool: {
      const IntList days = p.ToInt();
      for (size_t i = 0; i < n; ++i) {
        // Calendar days in the value's own zone (not 24 hours across a change
        // of daylight saving time), cut to int as the scalar addition does.
        a[i] = a[i].AddDate(0, 0, static_cast<int>(minus ? WrapNeg(days[i]) : days[i]));
      }
      return s;
    }
    case ListKind::kDecimal: {
      const decimal::Decimal* b = p.As<DecimalList>().data();
      for (size_t i = 0; i < n; ++i) a[i] = AddSeconds(a[i], minus ? -b[i] : b[i]);
      return s;
    }
    case ListKind::kFloat64: {
      const double* b = p.As<Float64List>().data();
      for (size_t i = 0; i < n; ++i) a[i] = AddDays(a[i], minus ? -b[i] : b[i]);
      return s;
    }
    case ListKind::kDateTime:
      if (!minus) return NoValues(n);
      return DaysBetweenLists(s, p.As<DateTimeList>(), n);
    case ListKind::kDate:
      if (!minus) return NoValues(n);
      return DaysBetweenLists(s, p.As<DateList>(), n);
    case ListKind::kString:
      return Scalar(s, op, p, n);
    case ListKind::kVariant:
      return ScalarOverOperand(s, op, p.As<VariantList>(), n);
    case ListKind::kAbsent:
      break;
  }
  Fail(kNewType);
}

// ---- Dispatch by the receiver's kind ------------------------------------------------------------

RList Compute(const RList& s, Op op, const RList& p) {
  const size_t n = s.size();
  if (!p.IsAbsent() && p.size() < n) {
    throw std::out_of_range(
        helpers::Sprintf("operand of %d elements for a list of %d", p.size(), n));
  }
  switch (s.Kind()) {
    case ListKind::kBool:
      // Widened once; the bools themselves stay unchanged.
      return IntArith(s.ToInt(), op, p, n);
    case ListKind::kInt:
      return IntArith(s.As<IntList>(), op, p, n);
    case ListKind::kFloat64:
      return FloatArith(s.As<Float64List>(), op, p, n);
    case ListKind::kDecimal:
      return DecimalArith(s.As<DecimalList>(), op, p, n);
    case ListKind::kDate:
      return DateArith(s.As<DateList>(), op, p, n);
    case ListKind::kDateTime:
      return DateTimeArith(s.As<DateTimeList>(), op, p, n);
    case ListKind::kString:
      return Scalar(s.As<StringList>(), op, p, n);
    case ListKind::kVariant:
      return Scalar(s.As<VariantList>(), op, p, n);
    case ListKind::kAbsent:
      break;
  }
  list_detail::ThrowAbsent();
}

}  // namespace

RList RList::Plus(const RList& p) const { return Compute(*this, Op::kPlus, p); }
RList RList::Minus(const RList& p) const { return Compute(*this, Op::kMinus, p); }
RList RList::Mult(const RList& p) const { return Compute(*this, Op::kMult, p); }
RList RList::Div(const RList& p) const { return Compute(*this, Op::kDiv, p); }
RList RList::DivInt(const RList& p) const { return Compute(*this, Op::kDivInt, p); }
RList RList::Mod(const RList& p) const { return Compute(*this, Op::kMod, p); }
RList RList::Exp(const RList& p) const { return Compute(*this, Op::kExp, p); }

}  // namespace omnix::variant
