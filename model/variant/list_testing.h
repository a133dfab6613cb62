// Test helpers of the list kinds: lists written as their kind and elements,
// and two sets of sample columns of every kind.
#pragma once

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "model/variant/convert.h"
#include "model/variant/list.h"
#include "model/variant/testing.h"

namespace omnix::variant::testing {

inline const char* KindName(ListKind k) {
  constexpr const char* kNames[] = {"Absent",   "BoolList",     "StringList",
                                    "IntList",  "Float64List",  "DecimalList",
                                    "DateList", "DateTimeList", "VariantList"};
  return kNames[static_cast<int>(k)];
}

// "IntList[int:3 int:4]".
inline std::string Describe(const RList& l) {
  std::string s = std::string(KindName(l.Kind())) + "[";
  for (int64_t i = 0; i < l.Len(); ++i) {
    if (i > 0) s += " ";
    s += Describe(l.Item(i));
  }
  return s + "]";
}

// The address of the list's elements, to tell shared storage from a copy.
inline const void* Storage(const RList& l) {
  return l.Visit([](const auto& typed) -> const void* { return typed.data(); });
}

// The same kind and the same value: floats bit for bit (any NaN matches any
// NaN), everything else by its description.
inline bool SameValue(const Variant& a, const Variant& b) {
  if (a.getType() != b.getType()) return false;
  if (a.getType() == TypeRFloat) {
    const double x = a.AsFloat64(), y = b.AsFloat64();
    if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
    return std::memcmp(&x, &y, sizeof x) == 0;
  }
  return Describe(a) == Describe(b);
}

// Elements with no zero divisor under any conversion (texts that read as
// integers, floats and decimals of at least 1 in size, dates away from day 0,
// bools all true), so that the typed rules keep their kinds.
inline RList CleanList(ListKind k) {
  switch (k) {
    case ListKind::kBool:
      return BoolList{true, true, true, true, true};
    case ListKind::kString:
      return StringList{"3", "-2", "7", "12", "5"};
    case ListKind::kInt:
      return IntList{7, -7, 3, 10, 1};
    case ListKind::kFloat64:
      return Float64List{7.5, -2.25, 3, 1000, 1.5};
    case ListKind::kDecimal:
      return DecimalList{Dec("2.5").AsDecimal(), Dec("-1.5").AsDecimal(), Dec("3").AsDecimal(),
                         Dec("10").AsDecimal(), Dec("1.0001").AsDecimal()};
    case ListKind::kDate:
      return DateList{date::New(2024, 1, 1), date::New(1899, 12, 31), date::New(1900, 3, 1),
                      date::New(2000, 2, 29), date::New(1850, 6, 15)};
    case ListKind::kDateTime:
      return DateTimeList{Wall(2024, 1, 1, 12).AsDateTime(), Wall(1899, 12, 31, 6).AsDateTime(),
                          Zoned(2024, 3, 31, 1, 30, 7200).AsDateTime(),
                          Wall(1950, 7, 1, 18, 45, 30).AsDateTime(), Wall(1800, 1, 1).AsDateTime()};
    case ListKind::kVariant:
      return VariantList{RInt(4), Dec("1.5"), RFloat(2.5), RString("6"), Day(2024, 1, 1)};
    case ListKind::kAbsent:
      break;
  }
  return RList();
}

// Elements that test the edges: zeros of every kind, false, texts that are
// no number or no whole number, NaN and -0.0, unset and zero dates, the
// empty value.
inline RList MessyList(ListKind k) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  switch (k) {
    case ListKind::kBool:
      return BoolList{true, false, true, false, true};
    case ListKind::kString:
      return StringList{"3", "abc", "1.5", "0", ""};
    case ListKind::kInt:
      return IntList{7, 0, -7, 5, std::numeric_limits<int64_t>::min()};
    case ListKind::kFloat64:
      return Float64List{7.5, 0, -0.0, 0.5, kNaN};
    case ListKind::kDecimal:
      return DecimalList{Dec("2.5").AsDecimal(), Dec("0").AsDecimal(), Dec("-1.5").AsDecimal(),
                         Dec("0.0001").AsDecimal(), Dec("3").AsDecimal()};
    case ListKind::kDate:
      return DateList{date::New(2024, 1, 1), date::Date(), date::ZeroDateVB, date::New(1900, 1, 1),
                      date::New(2024, 2, 29)};
    case ListKind::kDateTime:
      return DateTimeList{Wall(2024, 1, 1, 12).AsDateTime(), datetime::DateTime(), IntToDateTime(0),
                          Wall(1899, 12, 30, 12).AsDateTime(),
                          Zoned(2024, 6, 1, 10, 0, 7200).AsDateTime()};
    case ListKind::kVariant:
      return VariantList{Variant(), RInt(0), RString("x"), RFloat(2.5), Day(2024, 1, 1)};
    case ListKind::kAbsent:
      break;
  }
  return RList();
}

inline constexpr ListKind kAllKinds[] = {
    ListKind::kBool,    ListKind::kString, ListKind::kInt,      ListKind::kFloat64,
    ListKind::kDecimal, ListKind::kDate,   ListKind::kDateTime, ListKind::kVariant,
};

}  // namespace omnix::variant::testing
