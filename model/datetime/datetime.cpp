#include "model/datetime/datetime.h"

#include <algorithm>
#include <utility>

namespace omnix::datetime {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Layouts of the zone-less text forms.
constexpr std::string_view kDotDate = "02.01.2006";
constexpr std::string_view kDotDateTime = "02.01.2006 15:04:05";
constexpr std::string_view kSlashDate = "02/01/2006";
constexpr std::string_view kSlashDateTime = "02/01/2006 15:04:05";
// The time a date format is followed by when the value is no midnight.
constexpr std::string_view kTimeSuffix = " 15:04:05";

// The two values with the flags reconciled: a zone-less one facing one with
// zone becomes its wall clock in that zone.
std::pair<date::Time, date::Time> Reconcile(const DateTime& s, const DateTime& c) {
  if (s.HasZone() && !c.HasZone()) return {s, c.WithTimezone(s.Location())};
  if (!s.HasZone() && c.HasZone()) return {s.WithTimezone(c.Location()), c};
  return {s, c};
}

}  // namespace

DateTime ZeroDate() {
  static const DateTime zero(date::MakeTime(1899, 12, 30, 0, 0, 0, 0, date::Location::UTC()),
                             false);
  return zero;
}

DateTime New(int year, int month, int day, int hour, int minute, int second) {
  return DateTime(date::MakeTime(year, month, day, hour, minute, second, 0, date::Location::UTC()),
                  false);
}

DateTime FromTime(const date::Time& t, bool hasZone) { return DateTime(t, hasZone); }

DateTime Now(bool withZone) {
  date::Time now = date::Now().In(date::Location::Local());
  if (withZone) return DateTime(now, true);
  int offset = now.Location().OffsetAt(now.Unix());
  return DateTime(date::FromUnix(now.Unix() + offset, now.Nanosecond(), date::Location::UTC()),
                  false);
}

ParseResult Parse(std::string_view str) {
  std::string_view layout;
  bool withZone = false;
  const auto dots = std::count(str.begin(), str.end(), '.');
  const auto slashes = std::count(str.begin(), str.end(), '/');
  if (dots == 2) {
    layout = str.size() == 10 ? kDotDate : str.size() == 19 ? kDotDateTime : "";
  } else if (slashes == 2) {
    layout = str.size() == 10 ? kSlashDate : str.size() == 19 ? kSlashDateTime : "";
  } else if (str.size() == 10) {
    layout = date::DateOnly;
  } else if (str.size() == 19) {
    layout = date::DateTime;
  } else if (str.size() >= 20 && str[10] == 'T') {
    layout = date::RFC3339;  // fractional seconds are read after the seconds
    withZone = true;
  }
  if (layout.empty()) return {ZeroDate(), false};
  // The failure is dropped, so none is made (stored zero dates such as
  // "0000-00-00" come here often).
  date::Time t;
  if (!date::TryParseTime(layout, str, &t)) return {ZeroDate(), false};
  return {DateTime(t, withZone), true};
}

bool DateTime::Before(const DateTime& c) const {
  auto [a, b] = Reconcile(*this, c);
  return a.Before(b);
}

bool DateTime::After(const DateTime& c) const {
  auto [a, b] = Reconcile(*this, c);
  return a.After(b);
}

date::Duration DateTime::Sub(const DateTime& d) const {
  auto [a, b] = Reconcile(*this, d);
  return a.Sub(b);
}

DateTime DateTime::Add(date::Duration d) const { return DateTime(date::Time::Add(d), hasZone); }

DateTime DateTime::AddDate(int year, int month, int day) const {
  return DateTime(date::Time::AddDate(year, month, day), hasZone);
}

DateTime DateTime::Round(date::Duration d) const { return DateTime(date::Time::Round(d), hasZone); }

date::Time DateTime::ToTime() const {
  if (IsZero()) return date::Time();
  return *this;
}

bool DateTime::IsZero() const { return Equal(ZeroDate()) || date::Time::IsZero(); }

DateTime DateTime::WithTimezone(date::Location tz) const {
  if (IsZero()) return *this;
  if (hasZone) return DateTime(In(tz), true);
  date::CivilDate d = Date();
  date::ClockTime c = Clock();
  return DateTime(
      date::MakeTime(d.year, d.month, d.day, c.hour, c.minute, c.second, Nanosecond(), tz), true);
}

std::string DateTime::ToString() const {
  if (IsZero()) return std::string();
  if (hasZone) return Format(date::RFC3339);
  date::ClockTime c = Clock();
  if (c.hour == 0 && c.minute == 0 && c.second == 0) return Format(date::DateOnly);
  return Format(date::DateTime);
}

std::string DateTime::ToStringWithDateFormat(std::string_view df) const {
  if (IsZero()) return std::string();
  if (df.empty()) return ToString();
  // The midnight test is made on UTC whatever the flag.
  int64_t r = Unix() % kSecondsPerDay;
  if (r == 0) return Format(df);
  std::string layout(df);
  layout += kTimeSuffix;
  return Format(layout);
}

std::string DateTime::MarshalJSON() const {
  std::string text = ToString();
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  out += text;
  out.push_back('"');
  return out;
}

errors::Error DateTime::UnmarshalJSON(std::string_view data) {
  // By the token's length; the first and last byte are skipped unchecked.
  if (data.empty() || data == "\"\"") {
    *this = ZeroDate();
    return nullptr;
  }
  std::string_view layout;
  bool withZone = false;
  switch (data.size()) {
    case 12:
      layout = date::DateOnly;
      break;
    case 21:
      layout = date::DateTime;
      break;
    case 22:
    case 27:
      layout = date::RFC3339;
      withZone = true;
      break;
    default:
      return errors::New("date time format not supported");
  }
  auto [t, err] = date::ParseTime(layout, data.substr(1, data.size() - 2));
  if (err) return err;
  *this = DateTime(t, withZone);
  return nullptr;
}

void DateTime::UnmarshalXML(std::string_view charData) {
  auto [v, ok] = Parse(charData);
  if (ok) *this = v;
}

}  // namespace omnix::datetime
