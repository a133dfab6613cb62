// Conversions, Abs, Val and the JSON rows of the list kinds. Element i of a
// conversion is the scalar conversion of element i (convert.h, the same
// functions the Variant's own conversions use), run over the typed array
// without building a Variant per element.
#include "model/variant/list.h"

#include <charconv>
#include <stdexcept>
#include <string>

#include "lib/helpers/format/format.h"
#include "lib/json/json.h"
#include "model/variant/convert.h"

namespace omnix::variant {

namespace list_detail {

void ThrowIndex(int64_t index, size_t size) {
  throw std::out_of_range(helpers::Sprintf("list index %d out of range [0, %d)", index, size));
}

void ThrowAbsent() { throw std::invalid_argument("no list"); }

}  // namespace list_detail

namespace {

using list_detail::ElementVariant;

// ---- Element conversions, one overload per element type ----------------------
// (none for a kind's own type: that conversion returns the list itself)

bool BoolOf(const std::string& v) { return TextToBool(v); }
bool BoolOf(int64_t v) { return v != 0; }
bool BoolOf(double v) { return v != 0; }
bool BoolOf(decimal::Decimal v) { return v.raw != 0; }
bool BoolOf(date::Date v) { return !v.IsZero(); }
bool BoolOf(const datetime::DateTime& v) { return !v.IsZero(); }
bool BoolOf(const Variant& v) { return v.toBool(); }

int64_t IntOf(bool v) { return v ? 1 : 0; }
int64_t IntOf(const std::string& v) { return TextToInt(v); }
int64_t IntOf(double v) { return FloatToInt(v); }
int64_t IntOf(decimal::Decimal v) { return v.ToInt(); }
int64_t IntOf(date::Date v) { return DateToInt(v); }
int64_t IntOf(const datetime::DateTime& v) { return FloatToInt(DateTimeToFloat64(v)); }
int64_t IntOf(const Variant& v) { return v.toInt(); }

double FloatOf(bool v) { return v ? 1.0 : 0.0; }
double FloatOf(const std::string& v) { return TextToFloat64(v); }
double FloatOf(int64_t v) { return static_cast<double>(v); }
double FloatOf(decimal::Decimal v) { return v.ToFloat64(); }
double FloatOf(date::Date v) { return DateToFloat64(v); }
double FloatOf(const datetime::DateTime& v) { return DateTimeToFloat64(v); }
double FloatOf(const Variant& v) { return v.toFloat64(); }

decimal::Decimal DecimalOf(bool v) { return decimal::Decimal::FromInt(v ? 1 : 0); }
decimal::Decimal DecimalOf(const std::string& v) { return TextToDecimal(v); }
decimal::Decimal DecimalOf(int64_t v) { return decimal::Decimal::FromInt(v); }
decimal::Decimal DecimalOf(double v) { return decimal::Decimal::FromFloat(v); }
decimal::Decimal DecimalOf(date::Date v) { return decimal::Decimal::FromFloat(DateToFloat64(v)); }
decimal::Decimal DecimalOf(const datetime::DateTime& v) {
  return decimal::Decimal::FromFloat(DateTimeToFloat64(v));
}
decimal::Decimal DecimalOf(const Variant& v) { return v.toDecimal(); }

date::Date DateOf(bool v) { return IntToDate(v ? 1 : 0); }
date::Date DateOf(const std::string& v) { return TextToDate(v); }
date::Date DateOf(int64_t v) { return IntToDate(v); }
date::Date DateOf(double v) { return FloatToDate(v); }
date::Date DateOf(decimal::Decimal v) { return IntToDate(v.ToInt()); }
date::Date DateOf(const datetime::DateTime& v) { return DateTimeToDate(v); }
date::Date DateOf(const Variant& v) { return v.toDate(); }

datetime::DateTime DateTimeOf(bool v) { return IntToDateTime(v ? 1 : 0); }
datetime::DateTime DateTimeOf(const std::string& v) { return TextToDateTime(v); }
datetime::DateTime DateTimeOf(int64_t v) { return IntToDateTime(v); }
datetime::DateTime DateTimeOf(double v) { return FloatToDateTime(v); }
datetime::DateTime DateTimeOf(decimal::Decimal v) { return FloatToDateTime(v.ToFloat64()); }
datetime::DateTime DateTimeOf(date::Date v) { return DateToDateTime(v); }
datetime::DateTime DateTimeOf(const Variant& v) { return v.toDateTime(); }

std::string StringOf(bool v) { return v ? "1" : "0"; }
std::string StringOf(int64_t v) { return std::to_string(v); }
std::string StringOf(double v) { return FloatToString(v); }
std::string StringOf(decimal::Decimal v) { return v.ToString(); }
std::string StringOf(date::Date v) { return v.String(); }
std::string StringOf(const datetime::DateTime& v) { return v.ToString(); }
std::string StringOf(const Variant& v) { return v.toString(); }

// A new list of l's length whose element i is f(l[i]).
template <class To, class From, class F>
ListOf<To> Map(const ListOf<From>& l, F f) {
  ListOf<To> out = list_detail::MakeForOverwrite<To>(l.size());
  const From* in = l.data();
  To* o = out.data();
  for (size_t i = 0; i < l.size(); ++i) o[i] = f(in[i]);
  return out;
}

// The conversion of l to kind To: l itself when it already is one.
template <class To, class From, class F>
ListOf<To> Convert(const ListOf<From>& l, F f) {
  if constexpr (std::is_same_v<To, From>) {
    return l;
  } else {
    return Map<To>(l, f);
  }
}

}  // namespace

size_t RList::size() const {
  if (IsAbsent()) return 0;
  return Visit([](const auto& l) { return l.size(); });
}

RList RList::Copy() const {
  if (IsAbsent()) return RList();
  return Visit([](const auto& l) { return RList(l.Copy()); });
}

Variant RList::Item(int64_t index) const {
  return Visit([&](const auto& l) { return l.Item(index); });
}

// ---- Conversions ---------------------------------------------------------------------

BoolList RList::ToBool() const {
  return Visit(
      [](const auto& l) { return Convert<bool>(l, [](const auto& x) { return BoolOf(x); }); });
}

IntList RList::ToInt() const {
  return Visit(
      [](const auto& l) { return Convert<int64_t>(l, [](const auto& x) { return IntOf(x); }); });
}

Float64List RList::ToFloat64() const {
  return Visit(
      [](const auto& l) { return Convert<double>(l, [](const auto& x) { return FloatOf(x); }); });
}

DecimalList RList::ToDecimal() const {
  return Visit([](const auto& l) {
    return Convert<decimal::Decimal>(l, [](const auto& x) { return DecimalOf(x); });
  });
}

DateList RList::ToDate() const {
  return Visit([](const auto& l) {
    return Convert<date::Date>(l, [](const auto& x) { return DateOf(x); });
  });
}

DateTimeList RList::ToDateTime() const {
  return Visit([](const auto& l) {
    return Convert<datetime::DateTime>(l, [](const auto& x) { return DateTimeOf(x); });
  });
}

StringList RList::ToString() const {
  return Visit([](const auto& l) {
    return Convert<std::string>(l, [](const auto& x) { return StringOf(x); });
  });
}

StringList RList::ToStringWithDateFormat(std::string_view df) const {
  return Visit([df](const auto& l) -> StringList {
    using T = typename std::decay_t<decltype(l)>::value_type;
    if constexpr (std::is_same_v<T, date::Date> || std::is_same_v<T, datetime::DateTime> ||
                  std::is_same_v<T, Variant>) {
      // The scalar rules for dates: an empty df gives the standard text.
      return Map<std::string>(
          l, [df](const T& x) { return ElementVariant(x).toStringWithDateFormat(df); });
    } else {
      return Convert<std::string>(l, [](const auto& x) { return StringOf(x); });
    }
  });
}

VariantList RList::ToVariant() const {
  return Visit([](const auto& l) {
    return Convert<Variant>(l, [](const auto& x) -> Variant { return ElementVariant(x); });
  });
}

// ---- Abs and Val ----------------------------------------------------------------------

RList RList::Abs() const {
  return Visit([](const auto& l) -> RList {
    using T = typename std::decay_t<decltype(l)>::value_type;
    T* e = l.data();
    const size_t n = l.size();
    if constexpr (std::is_same_v<T, int64_t>) {
      // The most negative integer has no positive counterpart and stays.
      for (size_t i = 0; i < n; ++i) e[i] = e[i] < 0 ? decimal::detail::WrapNeg(e[i]) : e[i];
      return l;
    } else if constexpr (std::is_same_v<T, double>) {
      // A comparison, not fabs: -0.0 and NaN keep their sign bit.
      for (size_t i = 0; i < n; ++i) e[i] = e[i] < 0 ? -e[i] : e[i];
      return l;
    } else if constexpr (std::is_same_v<T, decimal::Decimal>) {
      for (size_t i = 0; i < n; ++i) {
        if (e[i].raw < 0) e[i].raw = decimal::detail::WrapNeg(e[i].raw);
      }
      return l;
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, Variant>) {
      return Map<Variant>(l, [](const T& x) { return ElementVariant(x).abs(); });
    } else {
      return l;  // bools, dates and date-times have no sign
    }
  });
}

RList RList::Val() const {
  return Visit([](const auto& l) -> RList {
    using T = typename std::decay_t<decltype(l)>::value_type;
    if constexpr (std::is_same_v<T, bool>) {
      return IntList(l.size());  // a bool's numeric value is 0
    } else if constexpr (std::is_same_v<T, date::Date> || std::is_same_v<T, datetime::DateTime>) {
      return Map<double>(l, [](const T& x) { return FloatOf(x); });
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, Variant>) {
      return Map<Variant>(l, [](const T& x) { return ElementVariant(x).val(); });
    } else {
      return l;
    }
  });
}

// ---- JSON rows ------------------------------------------------------------------------

namespace {

// Bytes reserved per cell: most numbers, short texts and dates fit.
constexpr size_t kJSONBytesPerCell = 30;

void AppendCell(std::string& out, const RList& column, size_t i, bool hashDates) {
  switch (column.Kind()) {
    case ListKind::kString:
      // Texts are written directly: a Variant of a long text would copy it.
      json::AppendString(out, column.As<StringList>()[i]);
      return;
    case ListKind::kInt: {
      char buf[24];
      const auto r = std::to_chars(buf, buf + sizeof buf, column.As<IntList>()[i]);
      out.append(buf, static_cast<size_t>(r.ptr - buf));
      return;
    }
    case ListKind::kVariant:
      column.As<VariantList>()[i].AppendJSON(out, hashDates);
      return;
    default:
      // Bools, floats, decimals, dates and date-times: their Variants hold no
      // heap storage, and the scalar writer knows every form.
      column.Visit([&](const auto& l) { ElementVariant(l[i]).AppendJSON(out, hashDates); });
      return;
  }
}

}  // namespace

std::string RListArrayToJSON(std::span<const RList> result, bool hashDates) {
  if (result.empty()) return "[]";
  const size_t rows = result[0].size();
  for (const RList& column : result) {
    if (column.size() < rows) {
      throw std::out_of_range(
          helpers::Sprintf("column of %d elements, %d rows to write", column.size(), rows));
    }
  }
  std::string out;
  out.reserve(result.size() * rows * kJSONBytesPerCell);
  out.push_back('[');
  for (size_t i = 0; i < rows; ++i) {
    if (i > 0) out.push_back(',');
    out.push_back('[');
    for (size_t j = 0; j < result.size(); ++j) {
      if (j > 0) out.push_back(',');
      AppendCell(out, result[j], i, hashDates);
    }
    out.push_back(']');
  }
  out.push_back(']');
  return out;
}

}  // namespace omnix::variant
