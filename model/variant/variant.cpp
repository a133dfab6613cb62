#include "model/variant/variant.h"

#include <atomic>
#include <charconv>
#include <cstring>
#include <new>
#include <string>

#include "lib/helpers/strconv.h"
#include "lib/helpers/strconv_float.h"
#include "lib/json/json.h"
#include "model/variant/convert.h"
#include "model/variant/internal.h"

namespace omnix::variant {

// ---- Storage -------------------------------------------------------------------

struct Variant::LongText {
  std::atomic<uint32_t> refs;  // Variants that hold this text
  size_t size;                 // bytes of text following this header

  char* data() { return reinterpret_cast<char*>(this + 1); }

  static LongText* Make(std::string_view s) {
    void* mem = ::operator new(sizeof(LongText) + s.size());
    auto* t = new (mem) LongText{{1}, s.size()};
    std::memcpy(t->data(), s.data(), s.size());
    return t;
  }
};

void Variant::AddRef() noexcept { u_.longText->refs.fetch_add(1, std::memory_order_relaxed); }

void Variant::Release() noexcept {
  LongText* t = u_.longText;
  if (t->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    t->~LongText();
    ::operator delete(t);
  }
  kind_ = TypeEmpty;
  textLen_ = 0;
}

std::string_view Variant::AsText() const {
  if (textLen_ == kLongText) return {u_.longText->data(), u_.longText->size};
  return {u_.text, textLen_};
}

datetime::DateTime Variant::AsDateTime() const {
  return datetime::DateTime(date::FromUnix(u_.dt.sec, u_.dt.nsec, u_.dt.loc), u_.dt.hasZone);
}

// ---- Constructors ------------------------------------------------------------

Variant RBool(bool v) {
  Variant r;
  r.kind_ = TypeRBool;
  r.u_.b = v;
  return r;
}

Variant RString(std::string_view v) {
  Variant r;
  r.kind_ = TypeRString;
  if (v.size() <= Variant::kInlineText) {
    if (!v.empty()) std::memcpy(r.u_.text, v.data(), v.size());
    r.textLen_ = static_cast<uint8_t>(v.size());
  } else {
    r.u_.longText = Variant::LongText::Make(v);
    r.textLen_ = Variant::kLongText;
  }
  return r;
}

Variant RInt(int64_t v) {
  Variant r;
  r.kind_ = TypeRInt;
  r.u_.i = v;
  return r;
}

Variant RFloat(double v) {
  Variant r;
  r.kind_ = TypeRFloat;
  r.u_.f = v;
  return r;
}

Variant RDecimal(decimal::Decimal v) {
  Variant r;
  r.kind_ = TypeRDecimal;
  r.u_.d = v;
  return r;
}

Variant RawRDate(date::Date v) {
  Variant r;
  r.kind_ = TypeRDate;
  r.u_.date = v;
  return r;
}

Variant RawRDateTime(const datetime::DateTime& v) {
  Variant r;
  r.kind_ = TypeRDateTime;
  r.u_.dt = Variant::DateTimeRep{v.Unix(), v.Nanosecond(), v.HasZone(), v.Location()};
  return r;
}

Variant RDate(date::Date v) { return RawRDate(v.IsZero() ? date::ZeroDateVB : v); }

Variant RDateTime(const datetime::DateTime& v) {
  return RawRDateTime(v.IsZero() ? IntToDateTime(0) : v);
}

// ---- Reading numbers -------------------------------------------------------------

namespace {

// How a text reads as a number, before any error is built.
enum class NumberForm {
  kInt,        // no point: the integer reader
  kDecimal,    // one point, at most four digits after it: Decimal::FromString
  kFloat,      // one point, more digits after it: the float reader
  kNotNumber,  // two or more points
};

// Readers disagree on more than four decimals: a decimal keeps only four, so
// longer fractions are read as floats.
constexpr size_t kDecimalDigits = 4;

NumberForm FormOf(std::string_view t) {
  const size_t p = t.find('.');
  if (p == std::string_view::npos) return NumberForm::kInt;
  if (t.find('.', p + 1) != std::string_view::npos) return NumberForm::kNotNumber;
  return t.size() - p - 1 > kDecimalDigits ? NumberForm::kFloat : NumberForm::kDecimal;
}

// s with every "," replaced by "." in buf, or s itself when it has none.
std::string_view PointForm(std::string_view s, std::string& buf) {
  if (s.find(',') == std::string_view::npos) return s;
  buf.assign(s);
  for (char& c : buf) {
    if (c == ',') c = '.';
  }
  return buf;
}

}  // namespace

namespace internal {

Variant ReadNumber(std::string_view s) {
  std::string buf;
  const std::string_view t = PointForm(s, buf);
  switch (FormOf(t)) {
    case NumberForm::kInt:
      if (auto n = ReadInt(t)) return RInt(*n);
      return Variant();
    case NumberForm::kDecimal:
      if (auto [d, err] = decimal::Decimal::FromString(t); !err) return RDecimal(d);
      return Variant();
    case NumberForm::kFloat:
      if (auto f = helpers::TryParseFloat(t)) return RFloat(*f);
      return Variant();
    case NumberForm::kNotNumber:
      break;
  }
  return Variant();
}

}  // namespace internal

errors::Result<Variant> ParseNumber(std::string_view s) {
  Variant v = internal::ReadNumber(s);
  if (!v.IsEmpty()) return {std::move(v), nullptr};
  // Failure: read again with the reader that failed, for its error.
  std::string buf;
  const std::string_view t = PointForm(s, buf);
  switch (FormOf(t)) {
    case NumberForm::kInt:
      return {Variant(), helpers::ParseInt(t, 10, 64).err};
    case NumberForm::kDecimal:
      return {Variant(), decimal::Decimal::FromString(t).err};
    case NumberForm::kFloat:
      return {Variant(), helpers::ParseFloat(t).err};
    case NumberForm::kNotNumber:
      break;
  }
  return {Variant(), errors::New("not a number")};
}

// ---- Conversions -----------------------------------------------------------------

bool Variant::toBool() const {
  switch (kind_) {
    case TypeRBool:
      return u_.b;
    case TypeRString:
      return TextToBool(AsText());
    case TypeRInt:
      return u_.i != 0;
    case TypeRFloat:
      return u_.f != 0;
    case TypeRDecimal:
      return u_.d.raw != 0;
    case TypeRDateTime:
      return !AsDateTime().IsZero();
    case TypeRDate:
      return !u_.date.IsZero();
  }
  return false;
}

int64_t Variant::toInt() const {
  switch (kind_) {
    case TypeRBool:
      return u_.b ? 1 : 0;
    case TypeRString:
      return TextToInt(AsText());
    case TypeRInt:
      return u_.i;
    case TypeRFloat:
      return FloatToInt(u_.f);
    case TypeRDecimal:
      return u_.d.ToInt();
    case TypeRDateTime:
      return FloatToInt(DateTimeToFloat64(AsDateTime()));
    case TypeRDate:
      return DateToInt(u_.date);
  }
  return 0;
}

double Variant::toFloat64() const {
  switch (kind_) {
    case TypeRBool:
      return u_.b ? 1.0 : 0.0;
    case TypeRString:
      return TextToFloat64(AsText());
    case TypeRInt:
      return static_cast<double>(u_.i);
    case TypeRFloat:
      return u_.f;
    case TypeRDecimal:
      return u_.d.ToFloat64();
    case TypeRDateTime:
      return DateTimeToFloat64(AsDateTime());
    case TypeRDate:
      return DateToFloat64(u_.date);
  }
  return 0;
}

decimal::Decimal Variant::toDecimal() const {
  switch (kind_) {
    case TypeRBool:
      return decimal::Decimal::FromInt(u_.b ? 1 : 0);
    case TypeRString:
      return TextToDecimal(AsText());
    case TypeRInt:
      return decimal::Decimal::FromInt(u_.i);
    case TypeRFloat:
      return decimal::Decimal::FromFloat(u_.f);
    case TypeRDecimal:
      return u_.d;
    case TypeRDateTime:
      return decimal::Decimal::FromFloat(DateTimeToFloat64(AsDateTime()));
    case TypeRDate:
      return decimal::Decimal::FromFloat(DateToFloat64(u_.date));
  }
  return decimal::Decimal();
}

date::Date Variant::toDate() const {
  switch (kind_) {
    case TypeRBool:
      return IntToDate(u_.b ? 1 : 0);
    case TypeRString:
      return TextToDate(AsText());
    case TypeRInt:
      return IntToDate(u_.i);
    case TypeRFloat:
      return FloatToDate(u_.f);
    case TypeRDecimal:
      return IntToDate(u_.d.ToInt());
    case TypeRDateTime:
      return DateTimeToDate(AsDateTime());
    case TypeRDate:
      return u_.date;
  }
  return date::ZeroDateVB;
}

datetime::DateTime Variant::toDateTime() const {
  switch (kind_) {
    case TypeRBool:
      return IntToDateTime(u_.b ? 1 : 0);
    case TypeRString:
      return TextToDateTime(AsText());
    case TypeRInt:
      return IntToDateTime(u_.i);
    case TypeRFloat:
      return FloatToDateTime(u_.f);
    case TypeRDecimal:
      return FloatToDateTime(u_.d.ToFloat64());
    case TypeRDateTime:
      return AsDateTime();
    case TypeRDate:
      return DateToDateTime(u_.date);
  }
  return IntToDateTime(0);
}

std::string Variant::toString() const {
  switch (kind_) {
    case TypeRBool:
      return u_.b ? "1" : "0";
    case TypeRString:
      return std::string(AsText());
    case TypeRInt:
      return std::to_string(u_.i);
    case TypeRFloat:
      return FloatToString(u_.f);
    case TypeRDecimal:
      return u_.d.ToString();
    case TypeRDateTime:
      return AsDateTime().ToString();
    case TypeRDate:
      return u_.date.String();
  }
  return std::string();
}

std::string Variant::toStringWithDateFormat(std::string_view df) const {
  switch (kind_) {
    case TypeRDateTime:
      return AsDateTime().ToStringWithDateFormat(df);
    case TypeRDate:
      return df.empty() ? u_.date.String() : u_.date.Format(df);
    default:
      return toString();
  }
}

// ---- JSON ----------------------------------------------------------------------------

namespace {

void AppendInt(std::string& out, int64_t i) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, i);
  out.append(buf, static_cast<size_t>(r.ptr - buf));
}

// A date text as a JSON string, framed by number signs when hashDates is set.
// Date texts never hold characters that JSON escapes.
void AppendDateText(std::string& out, std::string_view text, bool hashDates) {
  out.push_back('"');
  if (hashDates) out.push_back('#');
  out.append(text);
  if (hashDates) out.push_back('#');
  out.push_back('"');
}

}  // namespace

void Variant::AppendJSON(std::string& out, bool hashDates) const {
  switch (kind_) {
    case TypeRBool:
      out += u_.b ? "true" : "false";
      return;
    case TypeRString:
      json::AppendString(out, AsText());
      return;
    case TypeRInt:
      AppendInt(out, u_.i);
      return;
    case TypeRFloat:
      AppendFloatString(out, u_.f);
      return;
    case TypeRDecimal:
      out += u_.d.ToString();
      return;
    case TypeRDateTime: {
      const datetime::DateTime t = AsDateTime();
      if (t.IsZero()) break;
      AppendDateText(out, t.ToString(), hashDates);
      return;
    }
    case TypeRDate:
      if (u_.date.IsZero()) break;
      AppendDateText(out, u_.date.String(), hashDates);
      return;
  }
  out += "\"\"";  // the empty value and empty dates
}

std::string Variant::toJSON(bool hashDates) const {
  std::string out;
  AppendJSON(out, hashDates);
  return out;
}

errors::Error Variant::AppendMarshalJSON(std::string& out) const {
  switch (kind_) {
    case TypeEmpty:
      out += "null";
      return nullptr;
    case TypeRFloat:
      return json::AppendFloat(out, u_.f);
    case TypeRDateTime:
      out += AsDateTime().MarshalJSON();
      return nullptr;
    case TypeRDate:
      out += u_.date.MarshalJSON();
      return nullptr;
    default:
      AppendJSON(out, false);  // bool, text, int and decimal are written alike
      return nullptr;
  }
}

errors::Result<std::string> Variant::MarshalJSON() const {
  std::string out;
  errors::Error err = AppendMarshalJSON(out);
  if (err) return {std::string(), std::move(err)};
  return {std::move(out), nullptr};
}

// ---- Numeric value -------------------------------------------------------------------

Variant Variant::val() const {
  switch (kind_) {
    case TypeEmpty:
    case TypeRBool:
      return RInt(0);
    case TypeRString: {
      const decimal::Decimal d = decimal::Decimal::Val(AsText());
      return d.IsInt() ? RInt(d.ToInt()) : RDecimal(d);
    }
    case TypeRDateTime:
    case TypeRDate:
      return RFloat(toFloat64());
    default:
      return *this;
  }
}

Variant Variant::abs() const {
  switch (kind_) {
    case TypeRString: {
      const Variant n = internal::ReadNumber(AsText());
      return n.IsEmpty() ? n : n.abs();
    }
    case TypeRInt:
      return u_.i < 0 ? RInt(decimal::detail::WrapNeg(u_.i)) : *this;
    case TypeRFloat:
      return u_.f < 0 ? RFloat(-u_.f) : *this;
    case TypeRDecimal:
      return u_.d.raw < 0 ? RDecimal(-u_.d) : *this;
    default:
      return *this;  // empty, bool, date and date-time
  }
}

bool Variant::isNumeric() const {
  switch (kind_) {
    case TypeEmpty:
      return false;
    case TypeRString:
      return !internal::ReadNumber(AsText()).IsEmpty();
    default:
      return true;
  }
}

}  // namespace omnix::variant
