#include "omnixserver/pkg/events/engine/fields/valuefields/value_fields.h"

#include <algorithm>
#include <utility>

#include "lib/helpers/strconv.h"
#include "lib/helpers/unicode.h"
#include "model/date/date.h"
#include "model/datetime/datetime.h"

namespace omnix::valuefields {

namespace {

// Longest text between the "#" signs of a date literal: yyyy-mm-dd, or
// yyyymmdd with a sign.
constexpr size_t kMaxDateLiteral = 12;
// Longest text between the "#" signs of a date-time literal: RFC 3339 with a
// zone, without fractions of seconds.
constexpr size_t kMaxDateTimeLiteral = 27;

template <class L, class T>
L filled(size_t n, const T& v) {
  L l = variant::list_detail::MakeForOverwrite<typename L::value_type>(n);
  std::fill(l.begin(), l.end(), v);
  return l;
}

// The text of a quoted literal: the part between the quotes with each pair
// of double quotes made one; false when a lone double quote remains.
bool unquote(std::string_view inner, std::string& out) {
  out.reserve(inner.size());
  for (size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] == '"') {
      if (i + 1 >= inner.size() || inner[i + 1] != '"') return false;
      ++i;
    }
    out += inner[i];
  }
  return true;
}

// Whether s is framed by "#" with none between and fits the length.
bool hashFramed(std::string_view s, size_t maxLen) {
  return s.size() >= 2 && s.size() <= maxLen && s.front() == '#' && s.back() == '#' &&
         s.substr(1, s.size() - 2).find('#') == std::string_view::npos;
}

fields::HandlerResult literal(variant::Variant v) { return {NewField(std::move(v)), true}; }

}  // namespace

fields::FieldPtr NewField(variant::Variant value) {
  return std::make_shared<Field>(std::move(value));
}

variant::RList Field::Build(size_t n) const {
  using namespace variant;
  switch (Value.getType()) {
    case TypeRBool:
      return filled<BoolList>(n, Value.AsBool());
    case TypeRString:
      return filled<StringList>(n, std::string(Value.AsText()));
    case TypeRInt:
      return filled<IntList>(n, Value.AsInt());
    case TypeRFloat:
      return filled<Float64List>(n, Value.AsFloat64());
    case TypeRDecimal:
      return filled<DecimalList>(n, Value.AsDecimal());
    case TypeRDateTime:
      return filled<DateTimeList>(n, Value.toDateTime());
    case TypeRDate:
      return filled<DateList>(n, Value.toDate());
    default:
      return NewVariantList(n);
  }
}

fields::FieldPtr Field::Copy() const { return NewField(Value); }

gen::PartIDList Field::Filter(const gen::PartIDList& pids, gen::GetValueEnv*) const {
  if (!Value.IsEmpty() && Value.toBool()) return pids;
  return {};
}

variant::Variant Field::GetValue(gen::PartID, gen::GetValueEnv*) const { return Build(1).Item(0); }

variant::RList Field::GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv*) const {
  return Build(pids.size());
}

variant::RList Field::PossibleValues(int) const { return variant::VariantList{Value}; }

std::string Field::ToString(bool, int) const {
  switch (Value.getType()) {
    case variant::TypeEmpty:
      return "null";
    case variant::TypeRBool:
      return Value.AsBool() ? "true" : "false";
    case variant::TypeRString: {
      std::string s(1, '"');
      for (char c : Value.AsText()) {
        s += c;
        if (c == '"') s += '"';
      }
      s += '"';
      return s;
    }
    case variant::TypeRDate:
    case variant::TypeRDateTime: {
      std::string s(1, '#');
      s += Value.toString();
      s += '#';
      return s;
    }
    default:
      return Value.toString();
  }
}

fields::HandlerResult ValueFields::GetField(std::string_view s, fields::IsFieldMode,
                                            fields::GetFieldEnv*) {
  if (s.empty()) return literal(variant::RString(""));
  if (auto [i, err] = helpers::ParseInt(s, 10, 64); !err) return literal(variant::RInt(i));
  if (auto [v, err] = variant::ParseNumber(s); !err) return literal(std::move(v));
  if (helpers::EqualFold(s, "TRUE")) return literal(variant::RBool(true));
  if (helpers::EqualFold(s, "FALSE")) return literal(variant::RBool(false));
  if (helpers::EqualFold(s, "NULL")) return literal(variant::Variant());
  if (s == "\"") return literal(variant::RString(s));
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') {
    std::string text;
    if (unquote(s.substr(1, s.size() - 2), text)) return literal(variant::RString(text));
  }
  if (hashFramed(s, kMaxDateLiteral)) {
    // RDate turns an undefined date and both zero dates into 1899-12-30.
    if (auto [d, err] = date::ParseISO(s.substr(1, s.size() - 2)); !err) {
      return literal(variant::RDate(d));
    }
  }
  if (hashFramed(s, kMaxDateTimeLiteral)) {
    if (auto [dt, ok] = datetime::Parse(s.substr(1, s.size() - 2)); ok) {
      return literal(variant::RDateTime(dt));
    }
  }
  return {};
}

}  // namespace omnix::valuefields
