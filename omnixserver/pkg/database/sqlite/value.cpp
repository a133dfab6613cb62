#include "omnixserver/pkg/database/sqlite/value.h"

#include <charconv>
#include <cmath>

#include "lib/helpers/format/format.h"
#include "lib/helpers/strconv.h"
#include "lib/helpers/strconv_float.h"

namespace omnix::sqlite {

namespace {

// Unix seconds that a nanosecond time point of the system clock can hold.
constexpr int64_t kSysTimeMaxSec = std::numeric_limits<int64_t>::max() / 1'000'000'000;

errors::Error Unsupported(const Value& src, const char* to) {
  return errors::New(
      helpers::Sprintf("converting %s to %s is unsupported", ValueTypeName(src), to));
}

// The text of a text or bytes value, or none.
const std::string* TextOf(const Value& src, std::string& scratch) {
  if (const auto* s = std::get_if<std::string>(&src)) return s;
  if (const auto* b = std::get_if<helpers::SqlBytes>(&src)) {
    scratch.assign(b->begin(), b->end());
    return &scratch;
  }
  return nullptr;
}

}  // namespace

namespace {

// The number of the two digits at s[i], or -1.
int TwoDigits(std::string_view s, size_t i) {
  const char a = s[i], b = s[i + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  return (a - '0') * 10 + (b - '0');
}

// The forms the event file holds, read without the layouts: what the store
// writes (kTimestampLayout, and dates as "YYYY-MM-DD 00:00:00+00:00"), what
// the schema's defaults put there ("0000-00-00", "0000-00-00 00:00:00" and
// CURRENT_TIMESTAMP's "YYYY-MM-DD HH:MM:SS"), and the same with "T":
//
//   YYYY-MM-DD[( |T)hh:mm:ss[.f{1,9}][(+|-)hh:mm]]
//
// every field with exactly its digits. A text of that form gives true and
// *out; one whose date does not exist (month 00, February 30) gives the zero
// instant, as no layout reads it. Anything else gives false and is left to
// the layouts, which read every text accepted here to the same instant in
// the same zone.
bool ParseStoredForm(std::string_view s, date::Time* out) {
  if (s.size() < 10 || s[4] != '-' || s[7] != '-') return false;
  const int y1 = TwoDigits(s, 0), y2 = TwoDigits(s, 2), month = TwoDigits(s, 5),
            day = TwoDigits(s, 8);
  if ((y1 | y2 | month | day) < 0) return false;
  const int year = y1 * 100 + y2;
  if (month < 1 || month > 12 || day < 1 || day > date::DaysInMonth(year, month)) {
    // Every layout begins with the date, and fails on this one.
    *out = date::Time();
    return true;
  }
  if (s.size() == 10) {
    *out = date::MakeTime(year, month, day, 0, 0, 0, 0, date::Location::UTC());
    return true;
  }
  if (s.size() < 19 || (s[10] != ' ' && s[10] != 'T') || s[13] != ':' || s[16] != ':') {
    return false;
  }
  const int hour = TwoDigits(s, 11), minute = TwoDigits(s, 14), second = TwoDigits(s, 17);
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
    return false;
  }
  std::string_view rest = s.substr(19);
  int64_t nsec = 0;
  if (!rest.empty() && rest[0] == '.') {
    size_t n = 1;
    while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9') ++n;
    const size_t digits = n - 1;
    if (digits == 0 || digits > 9) return false;
    for (size_t i = 1; i < n; ++i) nsec = nsec * 10 + (rest[i] - '0');
    for (size_t i = digits; i < 9; ++i) nsec *= 10;
    rest.remove_prefix(n);
  }
  date::Time t =
      date::MakeTime(year, month, day, hour, minute, second, nsec, date::Location::UTC());
  if (rest.empty()) {
    *out = t;
    return true;
  }
  if (rest.size() != 6 || (rest[0] != '+' && rest[0] != '-') || rest[3] != ':') return false;
  const int oh = TwoDigits(rest, 1), om = TwoDigits(rest, 4);
  if (oh < 0 || oh > 23 || om < 0 || om > 59) return false;
  int offset = (oh * 60 + om) * 60;
  if (rest[0] == '-') offset = -offset;
  // As the layouts give it: UTC for offset zero, else a nameless fixed zone.
  t = t.Add(std::chrono::seconds(-offset));
  *out = offset == 0 ? t : t.In(date::FixedZone("", offset));
  return true;
}

}  // namespace

// Written directly rather than through the layout, which would be parsed
// anew for every instant; years outside 0 to 9999 go through the layout.
std::string FormatTimestamp(const date::Time& t) {
  const date::CivilDate d = t.Date();
  if (d.year < 0 || d.year > 9999) return t.Format(kTimestampLayout);
  const date::ClockTime c = t.Clock();
  std::string b;
  b.reserve(35);
  date::AppendInt(b, d.year, 4);
  b.push_back('-');
  date::AppendInt(b, d.month, 2);
  b.push_back('-');
  date::AppendInt(b, d.day, 2);
  b.push_back(' ');
  date::AppendInt(b, c.hour, 2);
  b.push_back(':');
  date::AppendInt(b, c.minute, 2);
  b.push_back(':');
  date::AppendInt(b, c.second, 2);
  if (int nsec = t.Nanosecond(); nsec != 0) {
    // The fraction without its trailing zeros.
    int digits = 9;
    while (nsec % 10 == 0) {
      nsec /= 10;
      --digits;
    }
    b.push_back('.');
    date::AppendInt(b, nsec, digits);
  }
  // The offset in whole minutes, its sign from them.
  int zoneMin = t.Location().OffsetAt(t.Unix()) / 60;
  if (zoneMin < 0) {
    b.push_back('-');
    zoneMin = -zoneMin;
  } else {
    b.push_back('+');
  }
  date::AppendInt(b, zoneMin / 60, 2);
  b.push_back(':');
  date::AppendInt(b, zoneMin % 60, 2);
  return b;
}

date::Time ParseTimestamp(std::string_view text) {
  if (text.ends_with('Z')) text.remove_suffix(1);
  date::Time t;
  if (ParseStoredForm(text, &t)) return t;
  return detail::ParseTimestampByLayouts(text);
}

namespace detail {

date::Time ParseTimestampByLayouts(std::string_view text) {
  date::Time t;
  for (std::string_view layout : kTimestampFormats) {
    if (date::TryParseTimeInLocation(layout, text, date::Location::UTC(), &t)) return t;
  }
  return date::Time();
}

}  // namespace detail

const char* ValueTypeName(const Value& v) {
  static constexpr const char* kNames[] = {"NULL",   "int64",   "float64",  "bool",
                                           "string", "[]uint8", "time.Time"};
  return kNames[v.index()];
}

Arg::Arg(helpers::SqlTime t) : v_(date::FromSysTime(t)) {}

Arg::Arg(const helpers::SqlValue& v) {
  std::visit(
      [this](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, helpers::SqlNull>) {
          v_ = helpers::SqlNull{};
        } else if constexpr (std::is_same_v<T, bool>) {
          v_ = int64_t{x ? 1 : 0};
        } else if constexpr (std::is_same_v<T, helpers::SqlTime>) {
          v_ = date::FromSysTime(x);
        } else {
          v_ = x;
        }
      },
      v);
}

errors::Error Assign(const Value& src, Value* dest) {
  *dest = src;
  return nullptr;
}

namespace detail {

errors::Result<helpers::SqlValue> ToSqlValue(const Value& src) {
  return std::visit(
      [](const auto& x) -> errors::Result<helpers::SqlValue> {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, date::Time>) {
          if (x.Unix() > kSysTimeMaxSec || x.Unix() < -kSysTimeMaxSec) {
            return {
                {},
                errors::New(helpers::Sprintf(
                    "converting time.Time %s to a time point: out of range", FormatTimestamp(x)))};
          }
          return {helpers::SqlValue(x.ToSysTime()), nullptr};
        } else {
          return {helpers::SqlValue(x), nullptr};
        }
      },
      src);
}

const char* IntTypeName(size_t bytes, bool isSigned) {
  switch (bytes) {
    case 1:
      return isSigned ? "int8" : "uint8";
    case 2:
      return isSigned ? "int16" : "uint16";
    case 4:
      return isSigned ? "int32" : "uint32";
    default:
      return isSigned ? "int64" : "uint64";
  }
}

errors::Result<int64_t> IntInRange(const Value& src, int64_t min, int64_t max, const char* type) {
  int64_t v = 0;
  if (std::holds_alternative<helpers::SqlNull>(src) || std::holds_alternative<date::Time>(src)) {
    return {0, Unsupported(src, type)};
  }
  if (auto err = Assign(src, &v)) return {0, err};
  if (v < min || v > max) {
    return {0, errors::New(helpers::Sprintf("converting %s %d to %s: value out of range",
                                            ValueTypeName(src), v, type))};
  }
  return {v, nullptr};
}

}  // namespace detail

errors::Error Assign(const Value& src, helpers::SqlValue* dest) {
  auto [v, err] = detail::ToSqlValue(src);
  if (err) return err;
  *dest = std::move(v);
  return nullptr;
}

errors::Error Assign(const Value& src, std::string* dest) {
  return std::visit(
      [&](const auto& x) -> errors::Error {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, helpers::SqlNull>) {
          return Unsupported(src, "string");
        } else if constexpr (std::is_same_v<T, std::string>) {
          *dest = x;
        } else if constexpr (std::is_same_v<T, helpers::SqlBytes>) {
          dest->assign(x.begin(), x.end());
        } else if constexpr (std::is_same_v<T, bool>) {
          *dest = x ? "true" : "false";
        } else if constexpr (std::is_same_v<T, date::Time>) {
          *dest = x.Format(date::RFC3339Nano);
        } else {
          *dest = helpers::Sprintf("%v", x);
        }
        return nullptr;
      },
      src);
}

errors::Error Assign(const Value& src, helpers::SqlBytes* dest) {
  // NULL reads as no bytes, as a nullable blob column would give them.
  if (std::holds_alternative<helpers::SqlNull>(src)) {
    dest->clear();
    return nullptr;
  }
  if (const auto* b = std::get_if<helpers::SqlBytes>(&src)) {
    *dest = *b;
    return nullptr;
  }
  std::string s;
  if (auto err = Assign(src, &s)) return err;
  dest->assign(s.begin(), s.end());
  return nullptr;
}

errors::Error Assign(const Value& src, int64_t* dest) {
  std::string scratch;
  if (const auto* i = std::get_if<int64_t>(&src)) {
    *dest = *i;
  } else if (const auto* b = std::get_if<bool>(&src)) {
    *dest = *b ? 1 : 0;
  } else if (const auto* d = std::get_if<double>(&src)) {
    // Only a whole number that an int64 holds converts; anything else would
    // lose part of the value.
    if (!(std::trunc(*d) == *d && *d >= -9223372036854775808.0 && *d < 9223372036854775808.0)) {
      return errors::New(
          helpers::Sprintf("converting float64 %v to int64: value out of range or not whole", *d));
    }
    *dest = static_cast<int64_t>(*d);
  } else if (const std::string* s = TextOf(src, scratch)) {
    auto [v, err] = helpers::ParseInt(*s, 10, 64);
    if (err) {
      return errors::New(
          helpers::Sprintf("converting %s %q to int64: %v", ValueTypeName(src), *s, err));
    }
    *dest = v;
  } else {
    return Unsupported(src, "int64");
  }
  return nullptr;
}

errors::Error Assign(const Value& src, uint64_t* dest) {
  std::string scratch;
  if (const std::string* s = TextOf(src, scratch)) {
    uint64_t v = 0;
    const auto [end, ec] = std::from_chars(s->data(), s->data() + s->size(), v);
    if (ec != std::errc() || end != s->data() + s->size() || s->empty()) {
      return errors::New(
          helpers::Sprintf("converting %s %q to uint64: invalid syntax", ValueTypeName(src), *s));
    }
    *dest = v;
    return nullptr;
  }
  if (std::holds_alternative<helpers::SqlNull>(src) || std::holds_alternative<date::Time>(src)) {
    return Unsupported(src, "uint64");
  }
  int64_t v = 0;
  if (auto err = Assign(src, &v)) return err;
  if (v < 0) {
    return errors::New(
        helpers::Sprintf("converting %s %d to uint64: value out of range", ValueTypeName(src), v));
  }
  *dest = static_cast<uint64_t>(v);
  return nullptr;
}

errors::Error Assign(const Value& src, double* dest) {
  std::string scratch;
  if (const auto* d = std::get_if<double>(&src)) {
    *dest = *d;
  } else if (const auto* i = std::get_if<int64_t>(&src)) {
    *dest = static_cast<double>(*i);
  } else if (const auto* b = std::get_if<bool>(&src)) {
    *dest = *b ? 1 : 0;
  } else if (const std::string* s = TextOf(src, scratch)) {
    auto [v, err] = helpers::ParseFloat(*s);
    if (err) {
      return errors::New(
          helpers::Sprintf("converting %s %q to float64: %v", ValueTypeName(src), *s, err));
    }
    *dest = v;
  } else {
    return Unsupported(src, "float64");
  }
  return nullptr;
}

errors::Error Assign(const Value& src, bool* dest) {
  std::string scratch;
  if (const auto* b = std::get_if<bool>(&src)) {
    *dest = *b;
  } else if (const auto* i = std::get_if<int64_t>(&src)) {
    *dest = *i != 0;
  } else if (const auto* d = std::get_if<double>(&src)) {
    *dest = *d != 0;
  } else if (const std::string* s = TextOf(src, scratch)) {
    static constexpr std::string_view kTrue[] = {"1", "t", "T", "TRUE", "true", "True"};
    static constexpr std::string_view kFalse[] = {"0", "f", "F", "FALSE", "false", "False"};
    for (std::string_view t : kTrue) {
      if (*s == t) {
        *dest = true;
        return nullptr;
      }
    }
    for (std::string_view f : kFalse) {
      if (*s == f) {
        *dest = false;
        return nullptr;
      }
    }
    return errors::New(
        helpers::Sprintf("converting %s %q to bool: invalid syntax", ValueTypeName(src), *s));
  } else {
    return Unsupported(src, "bool");
  }
  return nullptr;
}

errors::Error Assign(const Value& src, date::Time* dest) {
  if (const auto* t = std::get_if<date::Time>(&src)) {
    *dest = *t;
    return nullptr;
  }
  return Unsupported(src, "time.Time");
}

}  // namespace omnix::sqlite
