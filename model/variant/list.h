// The column types of the formula language. A field or formula evaluated over
// a list of N participants gives one list of N values of one kind; element i
// belongs to participant i. There are eight kinds, one per element type:
//
//   kind          element               Item(i)               zero element
//   BoolList      bool                  RBool                 false
//   StringList    std::string (bytes)   RString               the empty text
//   IntList       int64_t               RInt                  0
//   Float64List   double                RFloat                0.0
//   DecimalList   decimal::Decimal      RDecimal              0
//   DateList      date::Date            RawRDate (as stored)  the unset date
//   DateTimeList  datetime::DateTime    RawRDateTime          the zero date-time
//   VariantList   Variant               the element itself    the empty value
//
// Only a VariantList holds empty values; arithmetic whose elements may lack a
// value (a zero divisor, a text that is no number, date + date) therefore
// gives a VariantList. RList holds a list of any kind, or no list at all.
//
// Representation. Each kind is ListOf<T>: a handle to one contiguous,
// fixed-length array of T shared by reference count (std::shared_ptr<T[]>,
// one allocation together with its count). Copying a handle shares the
// elements and Copy() duplicates them; as with std::span, a const handle
// still gives write access to the elements. RList is a tagged union of the
// eight handles: operations pick their path once per list by its kind and
// then run plain loops over the typed arrays, so same-kind arithmetic of
// numbers runs over raw int64_t / double / Decimal arrays without allocating.
//
// Shared storage. These operations return their input instead of a copy:
//   - a conversion to the list's own kind (ToInt of an IntList, ToString and
//     ToStringWithDateFormat of a StringList, ToVariant of a VariantList, ...);
//   - Val of DecimalList, Float64List and IntList; Abs of BoolList, DateList
//     and DateTimeList;
//   - Abs of DecimalList, Float64List and IntList, which overwrites the
//     elements in place;
//   - arithmetic, which may write its result over the elements of the
//     receiver or of the operand and return that list.
// Every other conversion builds one new list of the same length. A list
// handed to Abs or to arithmetic is therefore used up: copy a list that is
// still needed afterwards, and one that another thread may read meanwhile.
// Lists carry no lock.
//
// Caller errors (which callers never make) are panics, thrown as
// std::logic_error: Item outside 0..Len()-1, an operand shorter than the
// receiver and a JSON column shorter than the first (std::out_of_range);
// an operation of no list at all ("no list"), and an absent operand where the
// rule depends on its kind ("new type not implemented", or "New type not
// implemented" from the float rules) (std::invalid_argument).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "model/date/date.h"
#include "model/datetime/datetime.h"
#include "model/decimal/decimal.h"
#include "model/variant/variant.h"

namespace omnix::variant {

// The kind of a list; kAbsent is no list at all.
enum class ListKind : uint8_t {
  kAbsent = 0,
  kBool,
  kString,
  kInt,
  kFloat64,
  kDecimal,
  kDate,
  kDateTime,
  kVariant,
};

template <class T>
class ListOf;

using BoolList = ListOf<bool>;
using StringList = ListOf<std::string>;
using IntList = ListOf<int64_t>;
using Float64List = ListOf<double>;
using DecimalList = ListOf<decimal::Decimal>;
using DateList = ListOf<date::Date>;
using DateTimeList = ListOf<datetime::DateTime>;
using VariantList = ListOf<Variant>;

class RList;

namespace list_detail {

template <class T>
struct KindOf;
template <>
struct KindOf<bool> : std::integral_constant<ListKind, ListKind::kBool> {};
template <>
struct KindOf<std::string> : std::integral_constant<ListKind, ListKind::kString> {};
template <>
struct KindOf<int64_t> : std::integral_constant<ListKind, ListKind::kInt> {};
template <>
struct KindOf<double> : std::integral_constant<ListKind, ListKind::kFloat64> {};
template <>
struct KindOf<decimal::Decimal> : std::integral_constant<ListKind, ListKind::kDecimal> {};
template <>
struct KindOf<date::Date> : std::integral_constant<ListKind, ListKind::kDate> {};
template <>
struct KindOf<datetime::DateTime> : std::integral_constant<ListKind, ListKind::kDateTime> {};
template <>
struct KindOf<Variant> : std::integral_constant<ListKind, ListKind::kVariant> {};

// Element i as a Variant, as Item gives it. Dates and date-times stay as
// they are (an unset date is not replaced by 1899-12-30 as RDate does).
inline Variant ElementVariant(bool v) { return RBool(v); }
inline Variant ElementVariant(const std::string& v) { return RString(v); }
inline Variant ElementVariant(int64_t v) { return RInt(v); }
inline Variant ElementVariant(double v) { return RFloat(v); }
inline Variant ElementVariant(decimal::Decimal v) { return RDecimal(v); }
inline Variant ElementVariant(date::Date v) { return RawRDate(v); }
inline Variant ElementVariant(const datetime::DateTime& v) { return RawRDateTime(v); }
inline const Variant& ElementVariant(const Variant& v) { return v; }

// A list of n elements that the caller writes in full before anyone reads
// them: numbers and bools are left unset rather than zeroed first.
template <class T>
ListOf<T> MakeForOverwrite(size_t n);

[[noreturn]] void ThrowIndex(int64_t index, size_t size);

}  // namespace list_detail

// A list of one kind: a shared handle to n elements of type T.
template <class T>
class ListOf {
 public:
  using value_type = T;
  static constexpr ListKind kKind = list_detail::KindOf<T>::value;

  // No elements.
  ListOf() = default;
  // n zero elements.
  explicit ListOf(size_t n) : data_(n ? std::make_shared<T[]>(n) : nullptr), size_(n) {}
  // The elements given, copied (or moved out of an rvalue vector).
  ListOf(std::initializer_list<T> elems) : ListOf(elems.begin(), elems.size()) {}
  explicit ListOf(const std::vector<T>& elems) : ListOf(elems.size()) {
    for (size_t i = 0; i < size_; ++i) data_[i] = elems[i];
  }
  explicit ListOf(std::vector<T>&& elems) : ListOf(elems.size()) {
    for (size_t i = 0; i < size_; ++i) data_[i] = std::move(elems[i]);
  }

  int64_t Len() const { return static_cast<int64_t>(size_); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The elements; null for a list of no elements.
  T* data() const { return data_.get(); }
  T* begin() const { return data_.get(); }
  T* end() const { return data_.get() + size_; }
  // Element i, unchecked: i must lie in 0..size()-1.
  T& operator[](size_t i) const { return data_[i]; }
  // A new list holding copies of the elements.
  ListOf Copy() const {
    ListOf c(size_);
    for (size_t i = 0; i < size_; ++i) c.data_[i] = data_[i];
    return c;
  }

  // ---- The operations of every kind (see RList) -------------------------
  Variant Item(int64_t index) const {
    if (index < 0 || static_cast<uint64_t>(index) >= size_) list_detail::ThrowIndex(index, size_);
    return list_detail::ElementVariant(data_[static_cast<size_t>(index)]);
  }
  RList Abs() const;
  RList Val() const;
  BoolList ToBool() const;
  DateList ToDate() const;
  DateTimeList ToDateTime() const;
  DecimalList ToDecimal() const;
  Float64List ToFloat64() const;
  IntList ToInt() const;
  StringList ToString() const;
  StringList ToStringWithDateFormat(std::string_view df) const;
  VariantList ToVariant() const;
  RList Plus(const RList& p) const;
  RList Minus(const RList& p) const;
  RList Mult(const RList& p) const;
  RList Div(const RList& p) const;
  RList DivInt(const RList& p) const;
  RList Mod(const RList& p) const;
  RList Exp(const RList& p) const;

  // ---- IntList only -------------------------------------------------------
  // The smallest element; 0 for an empty list.
  int64_t Min() const requires std::is_same_v<T, int64_t> {
    if (size_ == 0) return 0;
    int64_t m = data_[0];
    for (size_t i = 1; i < size_; ++i) m = data_[i] < m ? data_[i] : m;
    return m;
  }
  // The largest element; 0 for an empty list.
  int64_t Max() const requires std::is_same_v<T, int64_t> {
    if (size_ == 0) return 0;
    int64_t m = data_[0];
    for (size_t i = 1; i < size_; ++i) m = data_[i] > m ? data_[i] : m;
    return m;
  }

  // ---- IntList and StringList ------------------------------------------------
  // (the common element, true) when the list is not empty and every element
  // equals the first (texts byte for byte); (zero element, false) otherwise.
  std::pair<T, bool> IsAllTheSame()
      const requires std::is_same_v<T, int64_t> || std::is_same_v<T, std::string> {
    if (size_ == 0) return {T(), false};
    for (size_t i = 1; i < size_; ++i) {
      if (data_[i] != data_[0]) return {T(), false};
    }
    return {data_[0], true};
  }

 private:
  friend ListOf list_detail::MakeForOverwrite<T>(size_t n);

  ListOf(const T* elems, size_t n) : ListOf(n) {
    for (size_t i = 0; i < n; ++i) data_[i] = elems[i];
  }

  std::shared_ptr<T[]> data_;  // the elements; null when there are none
  size_t size_ = 0;            // element count
};

// A list of any kind, or no list at all. Copying shares the elements.
class RList {
 public:
  // No list at all.
  RList() = default;
  // The list l (sharing its elements).
  template <class T>
  RList(ListOf<T> l) : v_(std::move(l)) {}  // NOLINT(google-explicit-constructor)

  ListKind Kind() const { return static_cast<ListKind>(v_.index()); }
  bool IsAbsent() const { return v_.index() == 0; }
  // The list as kind L (BoolList ... VariantList), or null when it is of
  // another kind.
  template <class L>
  const L* Get() const {
    return std::get_if<L>(&v_);
  }
  // The list as kind L; std::bad_variant_access when it is of another kind.
  template <class L>
  const L& As() const {
    return std::get<L>(v_);
  }
  // f called with the typed list (const BoolList& ... const VariantList&);
  // std::invalid_argument when there is no list.
  template <class F>
  decltype(auto) Visit(F&& f) const;

  // 0 when there is no list.
  int64_t Len() const { return static_cast<int64_t>(size()); }
  size_t size() const;
  // A list of the same kind holding copies of the elements.
  RList Copy() const;

  // ---- The twenty operations ---------------------------------------------------
  // Element index (0-based) as a Variant (table above).
  Variant Item(int64_t index) const;

  // Conversions: element i of the result is the scalar conversion of Item(i)
  // (an empty VariantList element gives 0, false, the empty text,
  // 1899-12-30 or datetime::ZeroDate()). A conversion to the list's own kind
  // returns the list itself.
  BoolList ToBool() const;
  DateList ToDate() const;
  DateTimeList ToDateTime() const;
  DecimalList ToDecimal() const;
  Float64List ToFloat64() const;
  IntList ToInt() const;
  StringList ToString() const;
  // ToString with dates and date-times (also inside a VariantList) in the
  // layout df (an empty df: the standard texts); other kinds ignore df.
  StringList ToStringWithDateFormat(std::string_view df) const;
  VariantList ToVariant() const;

  // Absolute value: numbers in place (the list itself; the most negative
  // integer, -0.0 and NaN stay); bools, dates and date-times: the list
  // itself; texts: a new VariantList of the number each text reads as,
  // without sign (empty where it is no number); a VariantList: a new one of
  // the elements' absolute values (empty stays empty).
  RList Abs() const;
  // Numeric value: numbers: the list itself; bools: a new IntList of zeros;
  // dates and date-times: a new Float64List of days since 1899-12-30; texts:
  // a new VariantList of RDecimal where the text's value has a fraction, else
  // RInt; a VariantList: a new one of the elements' values (empty gives 0).
  RList Val() const;

  // Element-wise arithmetic with an operand of at least Len() elements (the
  // rest is ignored). The result's kind follows from the two kinds; it may be
  // the receiver or the operand with new contents. Division, integer
  // division and remainder with a zero divisor give a VariantList with an
  // empty element there.
  RList Plus(const RList& p) const;
  RList Minus(const RList& p) const;
  RList Mult(const RList& p) const;
  RList Div(const RList& p) const;
  RList DivInt(const RList& p) const;
  RList Mod(const RList& p) const;
  RList Exp(const RList& p) const;

 private:
  std::variant<std::monostate, BoolList, StringList, IntList, Float64List, DecimalList, DateList,
               DateTimeList, VariantList>
      v_;
};

// Lists of `size` zero elements, to be filled by index.
inline BoolList NewBoolList(size_t size) { return BoolList(size); }
inline DateList NewDateList(size_t size) { return DateList(size); }
inline DateTimeList NewDateTimeList(size_t size) { return DateTimeList(size); }
inline DecimalList NewDecimalList(size_t size) { return DecimalList(size); }
inline Float64List NewFloat64List(size_t size) { return Float64List(size); }
inline IntList NewIntList(size_t size) { return IntList(size); }
inline StringList NewStringList(size_t size) { return StringList(size); }
inline VariantList NewVariantList(size_t size) { return VariantList(size); }

// The columns as JSON rows, "[[c0r0,c1r0],[c0r1,c1r1]]", without blanks:
// as many rows as the first column has elements, each element in its JSON
// form (Variant::toJSON with hashDates; "" for an empty element). No columns,
// or columns without elements, give "[]". A column shorter than the first is
// a caller error (std::out_of_range).
std::string RListArrayToJSON(std::span<const RList> result, bool hashDates);

// ---- Inline definitions ------------------------------------------------------------

namespace list_detail {

template <class T>
ListOf<T> MakeForOverwrite(size_t n) {
  ListOf<T> l;
  if (n) l.data_ = std::make_shared_for_overwrite<T[]>(n);
  l.size_ = n;
  return l;
}

[[noreturn]] void ThrowAbsent();

}  // namespace list_detail

template <class F>
decltype(auto) RList::Visit(F&& f) const {
  switch (Kind()) {
    case ListKind::kBool:
      return f(*std::get_if<BoolList>(&v_));
    case ListKind::kString:
      return f(*std::get_if<StringList>(&v_));
    case ListKind::kInt:
      return f(*std::get_if<IntList>(&v_));
    case ListKind::kFloat64:
      return f(*std::get_if<Float64List>(&v_));
    case ListKind::kDecimal:
      return f(*std::get_if<DecimalList>(&v_));
    case ListKind::kDate:
      return f(*std::get_if<DateList>(&v_));
    case ListKind::kDateTime:
      return f(*std::get_if<DateTimeList>(&v_));
    case ListKind::kVariant:
      return f(*std::get_if<VariantList>(&v_));
    case ListKind::kAbsent:
      break;
  }
  list_detail::ThrowAbsent();
}

template <class T>
RList ListOf<T>::Abs() const {
  return RList(*this).Abs();
}
template <class T>
RList ListOf<T>::Val() const {
  return RList(*this).Val();
}
template <class T>
BoolList ListOf<T>::ToBool() const {
  return RList(*this).ToBool();
}
template <class T>
DateList ListOf<T>::ToDate() const {
  return RList(*this).ToDate();
}
template <class T>
DateTimeList ListOf<T>::ToDateTime() const {
  return RList(*this).ToDateTime();
}
template <class T>
DecimalList ListOf<T>::ToDecimal() const {
  return RList(*this).ToDecimal();
}
template <class T>
Float64List ListOf<T>::ToFloat64() const {
  return RList(*this).ToFloat64();
}
template <class T>
IntList ListOf<T>::ToInt() const {
  return RList(*this).ToInt();
}
template <class T>
StringList ListOf<T>::ToString() const {
  return RList(*this).ToString();
}
template <class T>
StringList ListOf<T>::ToStringWithDateFormat(std::string_view df) const {
  return RList(*this).ToStringWithDateFormat(df);
}
template <class T>
VariantList ListOf<T>::ToVariant() const {
  return RList(*this).ToVariant();
}
template <class T>
RList ListOf<T>::Plus(const RList& p) const {
  return RList(*this).Plus(p);
}
template <class T>
RList ListOf<T>::Minus(const RList& p) const {
  return RList(*this).Minus(p);
}
template <class T>
RList ListOf<T>::Mult(const RList& p) const {
  return RList(*this).Mult(p);
}
template <class T>
RList ListOf<T>::Div(const RList& p) const {
  return RList(*this).Div(p);
}
template <class T>
RList ListOf<T>::DivInt(const RList& p) const {
  return RList(*this).DivInt(p);
}
template <class T>
RList ListOf<T>::Mod(const RList& p) const {
  return RList(*this).Mod(p);
}
template <class T>
RList ListOf<T>::Exp(const RList& p) const {
  return RList(*this).Exp(p);
}

}  // namespace omnix::variant
